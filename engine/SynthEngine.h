#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/effects/Reverb.h"
#include "engine/sequencer/ArpKeyShelf.h"
#include "engine/sequencer/Arpeggiator.h"
#include "engine/sequencer/StepPattern.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSimd.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace morvek
{

// Per-block coefficients the engine computes once before its sub-block loop.
struct BlockCoefs
{
    float ampAttack = 0.0f, ampDecay = 0.0f, ampRelease = 0.0f;
    float filtAttack = 0.0f, filtDecay = 0.0f, filtRelease = 0.0f;
    float glide = 0.0f; // per 16-sample sub-block, 0 when glide is off
    float slide = 0.0f; // fixed ~19 ms slide per 16-sample sub-block
};

// The sound engine: turns one block of MIDI, a parameter snapshot and the
// host transport into one block of stereo audio.
//
// Threads: prepare and process run on the audio thread (never at the same
// time); everything else of the engine is touched only from inside them, except
// the published values (tubeHeat, outLevel, scope, scopeWrite and
// arp.currentStep), which the editor's timers load atomically from the message
// thread, and arpKeys, which the message thread reads when it exports the
// arpeggio. wheelBend and wheelMod are set by the audio callback before process.
class SynthEngine
{
public:
    static constexpr int numVoices = 8;
    static constexpr int maxSubBlock = 16;
    static constexpr int scopeSize = 512;
    // MIDI events of one block that are all played. A flood past this keeps
    // its note-offs, its last sustain pedal change and its last all-notes-off
    // and drops the rest, without allocating: no note is left hanging.
    static constexpr int maxBlockEvents = 16384;

    SynthEngine();

    void prepare(double sampleRate, int maxBlockSize);
    // Every value of params must be finite: the parameter snapshot that builds
    // it plays a field's SynthParams default in place of a value that is not.
    void process(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const SynthParams& params,
                 const Transport& transport, const LivePatterns& patterns);

    // Envelope coefficient of a time in seconds at the sample rate fs.
    static float envelopeCoef(float seconds, float fs) noexcept;
    static BlockCoefs blockCoefs(const SynthParams& params, float fs) noexcept;

    // Converts one MIDI message at `position` of an n-sample block; returns false
    // for messages the engine ignores.
    static bool toNoteEvent(const juce::MidiMessage& message, int position, int numSamples,
                            NoteEvent& out) noexcept;

    // Converts the block's MIDI into midiEvents, within their reserved room.
    void collectMidi(const juce::MidiBuffer& midi, int numSamples) noexcept;

    // Note handling: one event handed to the voices at its sample.
    void handleEvent(const NoteEvent& event, const SynthParams& params, const BlockCoefs& coefs) noexcept;

    // Control-rate update of one sub-block of len samples; fills ctx.
    void updateControl(VoiceCtx& ctx, int len, float fs, const SynthParams& params,
                       const BlockCoefs& coefs) noexcept;

    // Effects chain and master stage over n samples of mixL/mixR into the output.
    void processEffects(juce::AudioBuffer<float>& buffer, int numSamples, const SynthParams& params,
                        const Transport& transport) noexcept;

    // The delay's target time in seconds: synced to the host or internal tempo,
    // or the free time; between 0.01 and 2.4 s. Pure; any thread.
    static float delayTargetSeconds(const SynthParams& params, const Transport& transport) noexcept;

    // The master soft limiter: untouched up to 0.7, bending toward 1 above.
    // Pure; any thread.
    static float limitSample(float y) noexcept;

    double sampleRate = 44100.0;
    Voice voices[numVoices];
    uint64_t voiceCounter = 1;
    int32_t lastInternalVoice = -1;
    std::vector<int32_t> monoStack;
    bool sustainDown = false;
    float midiBend = 0.0f;
    float midiMod = 0.0f;
    float wheelBend = 0.0f;
    float wheelMod = 0.0f;
    float vibratoPhase = 0.0f;
    float smoothCutoff = -1.0f;
    float smoothRes = 0.0f;
    unsigned noiseSeed = 1;
    SubBlockMemo subBlockMemo;
    // How process renders the voices. Every path gives the same bits; tests and
    // benchmarks set it to compare them.
    VoicePath voicePath = VoicePath::Auto;
    // Whether the effects chain runs its two channels in SSE2 lanes where the
    // build has them; false runs the per-channel reference. Same bits either way.
    bool effectLanes = true;
    // Whether the effects' lanes may be AVX2 registers where the processor has
    // them; false keeps them to SSE2. Same bits either way.
    bool effectsAvx2 = true;
    Arpeggiator arp;
    ArpKeyShelf arpKeys;
    std::vector<NoteEvent> blockEvents;
    std::vector<NoteEvent> arpEvents;
    std::vector<NoteEvent> midiEvents;
    float lfo1Phase = 0.0f;
    float lfo1Hold = 0.0f;
    uint32_t lfo1Seed = 12345;
    float lfo2Phase = 0.0f;
    float lfo2Hold = 0.0f;
    uint32_t lfo2Seed = 12345;
    std::vector<float> mixL;
    std::vector<float> mixR;

    // Effect state.
    std::vector<float> delayL;
    std::vector<float> delayR;
    int32_t delayWrite = 0;
    float delayTimeSmooth = 0.3f;
    float delayModPhase = 0.0f;
    float masterGain = -1.0f;
    float odState[2] = {};
    float delayFbState[2] = {};
    float dc1In[2] = {}, dc1Out[2] = {};
    float dc2In[2] = {}, dc2Out[2] = {};
    Reverb reverb;

    // Published for the editor.
    std::atomic<float> tubeHeat{0.4f};
    std::atomic<float> outLevel{0.0f};
    std::array<std::atomic<float>, scopeSize> scope{};
    std::atomic<int32_t> scopeWrite{0};

private:
    // Note handling, split by event type and mode.
    void noteOn(const NoteEvent& event, const SynthParams& params, const BlockCoefs& coefs) noexcept;
    bool slideOntoLastInternalVoice(const NoteEvent& event, float slideCoef) noexcept;
    void monoNoteOn(const NoteEvent& event, const SynthParams& params) noexcept;
    void polyNoteOn(const NoteEvent& event) noexcept;
    int voiceToSteal() const noexcept;
    void stampVoice(Voice& voice) noexcept;
    void startVoice(int index, const NoteEvent& event, bool legato, bool wasActive, bool glide) noexcept;
    void noteOff(const NoteEvent& event, const SynthParams& params) noexcept;
    void releaseInternalNote(int note) noexcept;
    void monoNoteOff(int note) noexcept;
    void polyNoteOff(int note) noexcept;
    void allNotesOff() noexcept;
    void setSustainPedal(bool down) noexcept;
    void removeMonoKey(int note) noexcept;

    // Effects chain and master stage, in block order.
    void runReverb(const SynthParams& params, float* left, float* right, int numSamples) noexcept;
    float runMaster(float* left, float* right, int numSamples, float target) noexcept;
    // Feeds the scope ring with the left output; returns its peak.
    float publishScope(const float* left, int numSamples) noexcept;
    void publishMeters(float tubePeak, float outPeak, float tubeDrive) noexcept;
};

} // namespace morvek
