/*
 * Turns a MIDI file into step patterns for the pattern grid. The file is read whole within a size
 * cap, parsed with juce::MidiFile, and then converted to notes and on to patterns laid on the step
 * length of the chosen arpeggiator rate. Every failure comes back as a one-line message in
 * ClipRead instead of a clip. clipSummary then describes an accepted clip for the user.
 */
#include "processor/MidiPatternImport.h"

#include "engine/sequencer/Arpeggiator.h"
#include "presets/WholeFile.h"

#include <algorithm>

namespace morvek
{

namespace
{
// A clip far longer than eight patterns is still far below this.
constexpr size_t maxMidiFileBytes = (size_t)1 << 20;

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

// Rates outside 0..5 are clamped first, so any arpRate (for example -3 or 99) reads a valid entry
// of Arpeggiator::beats.
double stepBeatsOfRate(int arpRate) noexcept
{
    return Arpeggiator::beats[std::clamp(arpRate, 0, 5)];
}

ClipRead readMidiClip(const juce::File& file, int arpRate, int maxPatterns)
{
    juce::MemoryBlock bytes;
    if (const FileResult read = wholefile::read(file, bytes, maxMidiFileBytes); !read)
    {
        // The reader's own message is preferred; the generic "Cannot read" text is used only when
        // it gave none.
        ClipRead failed;
        failed.error =
            read.error.isNotEmpty() ? read.error : "Cannot read " + quoted(file.getFullPathName()) + ".";
        return failed;
    }
    return readMidiClip(bytes, file.getFileName(), arpRate, maxPatterns);
}

ClipRead readMidiClip(const juce::MemoryBlock& bytes, const juce::String& name, int arpRate, int maxPatterns)
{
    ClipRead result;
    juce::MemoryInputStream in(bytes, false);
    juce::MidiFile file;
    // An empty block is rejected before parsing, with the same message as bytes that
    // juce::MidiFile cannot parse.
    if (bytes.getSize() == 0 || !file.readFrom(in))
    {
        result.error = quoted(name) + " is not a MIDI file.";
        return result;
    }
    int64_t barTicks = 0;
    const auto notes = notesOfMidiFile(file, barTicks);
    // notesOfMidiFile gives no result for a file timed in frames; it also fills barTicks for the
    // pattern split.
    if (!notes)
    {
        result.error = quoted(name) + " counts time in frames, not in beats: it has no steps to read.";
        return result;
    }
    result.clip = patternsOfNotes(*notes, stepBeatsOfRate(arpRate), barTicks, maxPatterns);
    // An empty clip from patternsOfNotes is reported as a file without notes.
    if (!result.clip)
        result.error = quoted(name) + " holds no notes.";
    return result;
}

juce::String clipSummary(const ClipPatterns& clip, int first, const juce::String& fileName)
{
    const int count = (int)clip.patterns.size();
    juce::String text = count == 1 ? "Pattern " + juce::String::charToString(patternLetter(first))
                                   : juce::String(count) + " patterns";
    text << " from " << quoted(fileName);
    // With several patterns, the range runs from the first letter to the letter count - 1 places
    // later; three patterns starting at index 2 name indexes 2 and 4.
    if (count > 1)
        text << " into " << patternLetter(first) << " to " << patternLetter(first + count - 1) << ", chained";
    if (clip.droppedNotes > 0)
        text << "; " << clip.droppedNotes << (clip.droppedNotes == 1 ? " note" : " notes") << " past pattern "
             << patternLetter(PatternSet::numPatterns - 1) << " left out";
    return text;
}

bool isMidiFileName(const juce::String& path)
{
    return path.endsWithIgnoreCase(".mid") || path.endsWithIgnoreCase(".midi");
}

} // namespace morvek
