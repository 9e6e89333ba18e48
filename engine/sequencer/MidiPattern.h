#pragma once

#include "engine/sequencer/ArpMidi.h"
#include "engine/sequencer/StepPattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace morvek
{

// A MIDI clip read into patterns with the convention the export writes: a
// step holds the note that starts nearest its slot (a chord its lowest
// note), a velocity of 100 or more accents it, a note that overlaps the next
// step's note slides into it, and a step where no note starts rests. A note
// still sounding when the slot of a following empty step begins ties into
// that step: the step before slides and the empty step plays the same note
// again, which the sequencer holds as one note (its accent cannot be read:
// one MIDI note has one velocity). The first note is the root; the steps
// count from the start of the bar that holds it.
// Threads: any thread but the audio thread (it allocates).

// The notes of every track and channel, on the grid of ticksPerQuarter, by
// start; the bar length in ticks of the first time signature (4/4 without
// one) goes to barTicks. Nothing for a file timed in SMPTE frames.
std::optional<std::vector<MidiNote>> notesOfMidiFile(const juce::MidiFile& file, int64_t& barTicks);

struct ClipPatterns
{
    std::vector<Pattern> patterns; // one to maxPatterns, each of the steps that follow the one before
    std::vector<int> lengths;      // 16 but for the last, which ends at the end of the clip's last bar
    int droppedNotes = 0;          // notes past the last pattern's last step
};

// The clip on steps of stepBeats quarter notes; nothing for no notes.
std::optional<ClipPatterns> patternsOfNotes(std::vector<MidiNote> notes, double stepBeats, int64_t barTicks,
                                            int maxPatterns);

// Writes the clip's patterns into `set` from pattern `first` on, with their
// lengths; more than one also becomes the chain, in order.
void writeClip(const ClipPatterns& clip, PatternSet& set, int first);

} // namespace morvek
