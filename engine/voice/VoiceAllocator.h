#pragma once

#include "engine/Modulation.h"
#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceSimd.h"

#include <cstdint>
#include <vector>

namespace morvek
{

// The eight voices and who plays what on them: note-ons and note-offs from
// MIDI and the arpeggiator, mono and poly allocation, stealing, the pattern's
// slides, the sustain pedal; and each sub-block's rendering of the voices.
//
// Threads: the audio thread only (the engine's prepare and process); the
// constructor allocates.
class VoiceAllocator
{
public:
    static constexpr int numVoices = 8;

    VoiceAllocator();

    // Silences every voice and lets go of every key and the pedal.
    void prepare() noexcept;
    // One note-on, note-off, all-notes-off or sustain pedal event; others are
    // not the voices' business and are ignored.
    void handle(const NoteEvent& event, const SynthParams& params, const BlockCoefs& coefs) noexcept;
    // Adds one sub-block of every active voice into left and right.
    void render(float* left, float* right, VoiceCtx& ctx) noexcept;

    // How render runs the voices. Every path gives the same bits; tests and
    // benchmarks set it to compare them.
    void setPath(VoicePath path) noexcept { voicePath = path; }

    const Voice& voice(int index) const noexcept { return voices[index]; }
    const Voice* begin() const noexcept { return voices; }
    const Voice* end() const noexcept { return voices + numVoices; }
    int soundingVoices() const noexcept;

    // The voices to set a case up with (tests): a voice, or all of them.
    struct Range
    {
        Voice* first;
        Voice* last;
        Voice* begin() const noexcept { return first; }
        Voice* end() const noexcept { return last; }
    };
    Voice& voiceToSetUp(int index) noexcept { return voices[index]; }
    Range voicesToSetUp() noexcept { return {voices, voices + numVoices}; }

    // What tests read: the mono keys held, newest last; whether the pedal is
    // down; the voice of the last internal note (-1 for none); the stamp the
    // next started voice takes; the noise generator's seed.
    const std::vector<int32_t>& monoKeys() const noexcept { return monoStack; }
    bool sustainHeld() const noexcept { return sustainDown; }
    int32_t lastInternal() const noexcept { return lastInternalVoice; }
    uint64_t nextStamp() const noexcept { return voiceCounter; }
    unsigned noiseSeed() const noexcept { return seed; }

private:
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

    Voice voices[numVoices];
    uint64_t voiceCounter = 1;
    int32_t lastInternalVoice = -1;
    std::vector<int32_t> monoStack;
    bool sustainDown = false;
    unsigned seed = 1;
    SubBlockMemo subBlockMemo;
    VoicePath voicePath = VoicePath::Auto;
};

} // namespace morvek
