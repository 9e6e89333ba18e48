#pragma once

#include "engine/NoteEvent.h"
#include "engine/SynthParams.h"
#include "engine/Transport.h"
#include "engine/sequencer/Arpeggiator.h"
#include "engine/sequencer/StepPattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace morvek
{

// The arpeggiator's notes as a Standard MIDI File: its internal note events
// rounded to a grid of 960 ticks per quarter note at the tempo they ran at.
// Accented notes get velocity 127, the others their key's velocity. A slide,
// which the engine plays by retuning the sounding voice, becomes an overlap
// of a few ticks into the next note, so that a mono legato instrument slides
// too; a slide onto the same pitch becomes one longer note.
// Threads: everything here may run on any thread but the audio thread (it
// allocates); an ArpNoteRecorder belongs to one thread.

constexpr int ticksPerQuarter = 960;
constexpr int64_t slideOverlapTicks = 12;

// The MIDI velocity of an arpeggiator's note-on: 127 when accented, else
// its key's velocity.
int velocityOf(const NoteEvent& e) noexcept;

// One note on the tick grid; end is after start.
struct MidiNote
{
    int note = 0;
    int velocity = 0;
    int64_t start = 0;
    int64_t end = 0;
};

// Collects the arpeggiator's events block by block and turns them into notes.
class ArpNoteRecorder
{
public:
    ArpNoteRecorder(double bpm, double sampleRate);

    // The tick nearest to a sample.
    int64_t tickOf(int64_t sample) const noexcept;

    // The internal note events of the block that starts at blockStart; other
    // events are not the arpeggiator's and are left out.
    void add(int64_t blockStart, const std::vector<NoteEvent>& events);

    // Ends what still sounds at endTick, leaves out what starts there or
    // later, cuts what ends later, and returns the notes by start.
    std::vector<MidiNote> finish(int64_t endTick);

private:
    struct Sounding
    {
        MidiNote note;
        int64_t slidFrom = -1; // index in done of the note that slid into this one
    };

    void noteOn(int64_t tick, const NoteEvent& e);
    void noteOff(int64_t tick, int note);
    void close(size_t index, int64_t tick);

    double ticksPerSample;
    std::vector<Sounding> sounding;
    std::vector<MidiNote> done;
};

// The notes the arpeggiator plays over `bars` bars of 4/4 for `keys` pressed
// together on the first sample of a bar, with the given parameter values and
// pattern, switched on whatever its switch says. A fresh arpeggiator runs
// offline at sampleRate, so RND starts from its seed.
std::vector<MidiNote> arpeggiate(const SynthParams& params, const PatternSet& patterns,
                                 const std::vector<Arpeggiator::Held>& keys, double hostBpm,
                                 double sampleRate, int bars);

// The tempo the arpeggiator runs at with these values and this host tempo
// (0 for none).
double arpTempo(const SynthParams& params, double hostBpm) noexcept;

// One track of 960 ticks per quarter note on channel 1: the track name,
// tempo and 4/4 at tick 0, the notes, the end of the track at endTick.
juce::MidiFile midiFileOf(const std::vector<MidiNote>& notes, double bpm, int64_t endTick,
                          const juce::String& trackName);

} // namespace morvek
