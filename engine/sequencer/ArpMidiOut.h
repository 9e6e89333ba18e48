#pragma once

#include "engine/NoteEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace morvek
{

// The arpeggiator's notes as live MIDI on channel 1, written as the export
// (ArpMidi.h) writes them, so that what leaves the instrument while it plays
// is what its MIDI file holds: accented note-ons at velocity 127, the others
// at their key's velocity; a slide, which the engine plays by retuning the
// sounding voice, as the next note's note-on with the note it slides from
// ending slideOverlapTicks later (at the arpeggiator's tempo), so that a mono
// legato instrument downstream slides too; a slide onto the same pitch
// carries the sounding note on. Events that are not the arpeggiator's are
// left out.
// Threads: audio thread only; nothing here allocates.
class ArpMidiOut
{
public:
    // Forgets every note: the next block starts a new stream.
    void reset() noexcept;

    // Adds to `out` the MIDI of one block's arpeggiator events (in the
    // arpeggiator's order, at their samples in a block of numSamples) and the
    // overlaps that end in this block. bpm is the arpeggiator's tempo.
    void write(const std::vector<NoteEvent>& events, int numSamples, double bpm, double sampleRate,
               juce::MidiBuffer& out) noexcept;

    // A note-off at `sample` for every note sent and not ended yet.
    void release(int sample, juce::MidiBuffer& out) noexcept;

    // Whether any note sent has not ended yet.
    bool sounds() const noexcept { return numSounding + numOverlaps > 0; }

private:
    // A note sent, from `start` (samples since the stream began); `overlap`
    // names the overlap of the note it slid from, 0 for none.
    struct Sounding
    {
        int note = 0;
        int64_t start = 0;
        uint32_t overlap = 0;
    };
    // A note that was slid from, ending at `end` (samples since the stream began).
    struct Overlap
    {
        uint32_t id = 0;
        int note = 0;
        int64_t start = 0;
        int64_t end = 0;
    };
    static constexpr size_t maxNotes = 128;

    void noteOn(const NoteEvent& e, int64_t at, juce::MidiBuffer& out) noexcept;
    void noteOff(int note, int64_t at, juce::MidiBuffer& out) noexcept;
    // The note that slid in ends at `end`: the overlap into it must end inside it.
    void keepOverlapInside(uint32_t overlap, int64_t end) noexcept;
    // Sends the overlaps' note-offs that are due by `until`.
    void endOverlaps(int64_t until, juce::MidiBuffer& out) noexcept;
    void send(const juce::MidiMessage& message, int64_t at, juce::MidiBuffer& out) const noexcept;

    std::array<Sounding, maxNotes> sounding{};
    size_t numSounding = 0;
    std::array<Overlap, maxNotes> overlaps{};
    size_t numOverlaps = 0;
    uint32_t lastOverlapId = 0;
    // Samples since the stream began, at this block's start.
    int64_t blockStart = 0;
    double samplesPerTick = 1.0;
};

} // namespace morvek
