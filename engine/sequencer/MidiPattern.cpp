/*
 * Turns a MIDI file into step patterns. notesOfMidiFile rescales every track's note-ons to the
 * ticksPerQuarter grid and reads the bar length from the first usable time signature.
 * patternsOfNotes counts steps from the start of the bar holding the first note, keeps one note
 * per step, marks slides and ties in flat step arrays, then cuts those arrays into patterns of
 * Pattern::numSteps. writeClip copies the patterns into a PatternSet.
 */
#include "engine/sequencer/MidiPattern.h"

#include "engine/sequencer/StepRecorder.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace morvek
{

namespace
{
constexpr int beatsPerBarWithoutSignature = 4;

// The first signature with a positive numerator and denominator decides the bar; 6/8 gives 6 * 4 *
// ticksPerQuarter / 8, three quarters. The floor of 1 keeps later divisions by barTicks off zero.
int64_t barTicksOf(const juce::MidiFile& file)
{
    juce::MidiMessageSequence signatures;
    file.findAllTimeSigEvents(signatures);
    for (const auto* event : signatures)
    {
        int numerator = 0, denominator = 0;
        event->message.getTimeSignatureInfo(numerator, denominator);
        if (numerator > 0 && denominator > 0)
            return std::max<int64_t>(1, (int64_t)numerator * 4 * ticksPerQuarter / denominator);
    }
    return (int64_t)beatsPerBarWithoutSignature * ticksPerQuarter;
}

// The track arrives as a copy, so matching note-offs here leaves the file's own track unchanged;
// scale converts file ticks to ticksPerQuarter ticks.
void addNotesOf(juce::MidiMessageSequence track, double scale, std::vector<MidiNote>& notes)
{
    track.updateMatchedPairs();
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto* event = track.getEventPointer(i);
        if (!event->message.isNoteOn())
            continue;
        MidiNote note;
        note.note = event->message.getNoteNumber();
        note.velocity = event->message.getVelocity();
        note.start = std::llround(event->message.getTimeStamp() * scale);
        // A note never released ends where it starts: it slides nowhere.
        const double end = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp()
                                                           : event->message.getTimeStamp();
        // Every note lasts at least one tick, so a later end > start comparison has a span to
        // test.
        note.end = std::max(note.start + 1, (int64_t)std::llround(end * scale));
        notes.push_back(note);
    }
}

// The note each step plays: the lowest of those that start nearest its slot.
struct Placed
{
    std::map<int64_t, MidiNote> steps;
    int dropped = 0;
};

Placed placeOnSteps(const std::vector<MidiNote>& notes, int64_t origin, double stepTicks, int64_t capacity)
{
    Placed placed;
    for (const MidiNote& n : notes)
    {
        // With stepTicks 24, a note 35 ticks past origin rounds to step 1 (35 / 24 is about 1.46).
        const int64_t step = std::llround((double)(n.start - origin) / stepTicks);
        if (step >= capacity)
        {
            ++placed.dropped;
            continue;
        }
        const auto found = placed.steps.find(step);
        // Two notes on one step keep the lower; an equal pitch keeps the one met first.
        if (found == placed.steps.end() || n.note < found->second.note)
            placed.steps[step] = n;
    }
    return placed;
}

int64_t clipSteps(int64_t lastStep, int64_t barTicks, double stepTicks, int64_t capacity)
{
    const double perBar = (double)barTicks / stepTicks;
    int64_t steps = lastStep + 1;
    // Rounding up to a whole bar happens only when a bar holds a whole number of steps: 16 per bar
    // and last step 20 give 21 steps, rounded to 32.
    if (const auto whole = std::llround(perBar); whole > 0 && std::abs(perBar - (double)whole) < 1e-9)
        steps = (steps + whole - 1) / whole * whole;
    return std::min(steps, capacity);
}

struct StepWriter
{
    std::vector<uint8_t>& flags;
    std::vector<int8_t>& notes;
    int root;

    void write(int64_t step, const MidiNote& n, bool accent)
    {
        // Overwrites the step's flags, so any slide set earlier on this step is cleared.
        flags[(size_t)step] = (uint8_t)(StepOn | (accent ? StepAccent : 0));
        notes[(size_t)step] = (int8_t)StepRecorder::transposition(n.note, root);
    }
};

// Slides and ties of the note on `step`: into the next step's note when it
// starts before this one ends, through each following empty step whose slot
// begins before it ends.
void readLegato(const Placed& placed, int64_t step, int64_t total, int64_t origin, double stepTicks,
                StepWriter& writer)
{
    const MidiNote& n = placed.steps.at(step);
    // With origin 0, stepTicks 24 and a note ending at 60 on step 0: step 1 (slot 24) and step 2
    // (slot 48) tie, each with the step before sliding; step 3's slot at 72 is past 60, so the
    // walk stops.
    for (int64_t t = step + 1; t < total; ++t)
    {
        if (const auto next = placed.steps.find(t); next != placed.steps.end())
        {
            if (n.end > next->second.start)
                writer.flags[(size_t)(t - 1)] |= StepSlide;
            return;
        }
        if ((double)n.end <= (double)origin + (double)t * stepTicks)
            return;
        writer.flags[(size_t)(t - 1)] |= StepSlide;
        writer.write(t, n, false);
    }
}
} // namespace

std::optional<std::vector<MidiNote>> notesOfMidiFile(const juce::MidiFile& file, int64_t& barTicks)
{
    const int format = file.getTimeFormat();
    if (format <= 0)
        return std::nullopt;
    const double scale = (double)ticksPerQuarter / format;
    std::vector<MidiNote> notes;
    for (int i = 0; i < file.getNumTracks(); ++i)
        addNotesOf(*file.getTrack(i), scale, notes);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    barTicks = barTicksOf(file);
    return notes;
}

std::optional<ClipPatterns> patternsOfNotes(std::vector<MidiNote> notes, double stepBeats, int64_t barTicks,
                                            int maxPatterns)
{
    // Writing the test as !(stepBeats > 0.0) also rejects NaN.
    if (notes.empty() || maxPatterns < 1 || barTicks < 1 || !(stepBeats > 0.0))
        return std::nullopt;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start < b.start; });
    const double stepTicks = stepBeats * ticksPerQuarter;
    const int64_t first = std::max<int64_t>(0, notes.front().start);
    // The grid starts at the bar holding the first note: with barTicks 100 and a first note at
    // 250, origin is 200.
    const int64_t origin = first / barTicks * barTicks;
    const int64_t capacity = (int64_t)maxPatterns * Pattern::numSteps;

    const Placed placed = placeOnSteps(notes, origin, stepTicks, capacity);
    if (placed.steps.empty())
        return std::nullopt;
    // The map's last key is the highest placed step, so the clip's length follows the latest note
    // that still fits.
    const int64_t total = clipSteps(placed.steps.rbegin()->first, barTicks, stepTicks, capacity);

    std::vector<uint8_t> flags((size_t)total, 0);
    std::vector<int8_t> transpositions((size_t)total, 0);
    // The map's first entry is the lowest step, so the earliest note becomes the root, and every
    // transposition is relative to it.
    StepWriter writer{flags, transpositions, placed.steps.begin()->second.note};
    for (const auto& [step, n] : placed.steps)
    {
        writer.write(step, n, n.velocity >= StepRecorder::accentVelocity);
        readLegato(placed, step, total, origin, stepTicks, writer);
    }

    ClipPatterns clip;
    clip.droppedNotes = placed.dropped;
    for (int64_t start = 0; start < total; start += Pattern::numSteps)
    {
        Pattern p;
        // Every slice holds Pattern::numSteps steps except possibly the last, which keeps only
        // what remains.
        const int64_t length = std::min<int64_t>(Pattern::numSteps, total - start);
        for (int64_t i = 0; i < length; ++i)
        {
            p.flags[(size_t)i] = flags[(size_t)(start + i)];
            p.notes[(size_t)i] = transpositions[(size_t)(start + i)];
        }
        clip.patterns.push_back(p);
        clip.lengths.push_back((int)length);
    }
    return clip;
}

void writeClip(const ClipPatterns& clip, PatternSet& set, int first)
{
    // Patterns that would land past the set's last slot are skipped.
    const int count = std::min((int)clip.patterns.size(), PatternSet::numPatterns - first);
    for (int i = 0; i < count; ++i)
    {
        set.patterns[(size_t)(first + i)] = clip.patterns[(size_t)i];
        set.lengths[(size_t)(first + i)] = (uint8_t)clip.lengths[(size_t)i];
    }
    // A single pattern leaves the existing chain as it was.
    if (count > 1)
    {
        set.chain = {};
        for (int i = 0; i < count; ++i)
            set.chain[(size_t)i] = (uint8_t)(first + i);
        set.chainLength = (uint8_t)count;
    }
}

} // namespace morvek
