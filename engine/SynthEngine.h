#pragma once

#include "engine/EngineReadout.h"
#include "engine/Modulation.h"
#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/effects/EffectsChain.h"
#include "engine/sequencer/ArpStage.h"
#include "engine/sequencer/StepPattern.h"
#include "engine/voice/VoiceAllocator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace morvek
{

// The sound engine: turns one block of MIDI, a parameter snapshot and the
// host transport into one block of stereo audio, through its stages in order:
// the arpeggiator, the voices with their note allocation and modulation, the
// effects chain; and publishes what the panel shows.
//
// Threads: the constructor allocates; prepare, process, setWheels and
// handleEvent run on the audio thread (never at the same time). What the
// stages say of their own functions holds for them; readout() and
// arpeggiator().keys() are the engine's only faces to other threads.
class SynthEngine
{
public:
    static constexpr int numVoices = VoiceAllocator::numVoices;
    static constexpr int maxSubBlock = 16;
    static constexpr int scopeSize = EngineReadout::scopeSize;
    // MIDI events of one block that are all played. A flood past this keeps
    // its note-offs, its last sustain pedal change and its last all-notes-off
    // and drops the rest, without allocating: no note is left hanging.
    static constexpr int maxBlockEvents = 16384;

    SynthEngine();

    // Allocates for blocks up to maxBlockSize (a longer block later still
    // plays, allocating once) and starts every stage afresh.
    void prepare(double sampleRate, int maxBlockSize);
    // Every value of params must be finite: the parameter snapshot that builds
    // it plays a field's SynthParams default in place of a value that is not.
    void process(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const SynthParams& params,
                 const Transport& transport, const LivePatterns& patterns);
    // The panel's pitch and mod wheels, for the next blocks.
    void setWheels(float bend, float mod) noexcept { modulation.setWheels(bend, mod); }

    // One event handed to its stage now, as process does at the event's sample.
    void handleEvent(const NoteEvent& event, const SynthParams& params, const BlockCoefs& coefs) noexcept;

    // Envelope coefficient of a time in seconds at the sample rate fs. Pure.
    static float envelopeCoef(float seconds, float fs) noexcept;
    // The envelope, glide and slide coefficients of the parameters at fs. Pure.
    static BlockCoefs blockCoefs(const SynthParams& params, float fs) noexcept;
    // Converts one MIDI message at `position` of an n-sample block; returns false
    // for messages the engine ignores. Pure.
    static bool toNoteEvent(const juce::MidiMessage& message, int position, int numSamples,
                            NoteEvent& out) noexcept;

    // The stages, for tests, benchmarks and tools to drive and look into; on
    // the audio thread's side, as the stage's own rules say.
    VoiceAllocator& voices() noexcept { return voiceStage; }
    const VoiceAllocator& voices() const noexcept { return voiceStage; }
    Modulation& modulationStage() noexcept { return modulation; }
    const Modulation& modulationStage() const noexcept { return modulation; }
    EffectsChain& effects() noexcept { return effectsChain; }
    const ArpStage& arpeggiator() const noexcept { return arp; }
    // The last block's notes as played, by sample: MIDI and arpeggiator.
    const std::vector<NoteEvent>& playedEvents() const noexcept { return blockEvents; }
    double sampleRate() const noexcept { return rate; }

    // What the panel shows; any thread loads it.
    EngineReadout& readout() noexcept { return published; }
    const EngineReadout& readout() const noexcept { return published; }

private:
    // Converts the block's MIDI into midiEvents, within their reserved room.
    void collectMidi(const juce::MidiBuffer& midi, int numSamples) noexcept;
    // What a block past its room still plays: a note-off per note (sample, or
    // -1 for none), the last pedal change and the last all-notes-off (type -1
    // for none).
    void appendLateEvents(const std::array<int32_t, 128>& lateOff, const NoteEvent& latePedal,
                          const NoteEvent& lateAllOff) noexcept;
    // blockCoefs, worked out again only when a time it depends on changes:
    // small blocks would otherwise pay its eight exponentials over and over.
    const BlockCoefs& coefsFor(const SynthParams& params, float fs) noexcept;
    // The voices of n samples into the mix, sub-block by sub-block, each event
    // at its sample.
    void renderVoices(int numSamples, const SynthParams& params) noexcept;
    void processEffects(juce::AudioBuffer<float>& buffer, int numSamples, const SynthParams& params,
                        const Transport& transport) noexcept;

    double rate = 44100.0;
    ArpStage arp;
    VoiceAllocator voiceStage;
    Modulation modulation;
    EffectsChain effectsChain;
    EngineReadout published;
    BlockCoefs coefs;
    // What coefs was worked out from; NaN (never equal) before the first block.
    std::array<float, 8> coefInputs;
    std::vector<NoteEvent> midiEvents;
    std::vector<NoteEvent> blockEvents;
    std::vector<float> mixL;
    std::vector<float> mixR;
};

} // namespace morvek
