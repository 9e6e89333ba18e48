/*
 * Reads a MIDI file for --midi into a Phrase. The file is read whole, up to 16 MiB, then parsed
 * and timed in seconds using its own tempo map. Every track's non-meta events are merged into one
 * sequence. Read and parse failures both throw UsageError.
 */
#include "tools/MidiInput.h"

#include "presets/WholeFile.h"
#include "tools/RenderErrors.h"

namespace morvek::render
{

namespace
{
// Far beyond any phrase a render plays; bigger files are not read at all.
constexpr size_t maxMidiFileBytes = (size_t)16 << 20;
} // namespace

Phrase readMidiFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (const FileResult read = wholefile::read(file, bytes, maxMidiFileBytes); !read)
        throw UsageError(read.error.toStdString());
    juce::MemoryInputStream in(bytes, false);
    juce::MidiFile midi;
    if (!midi.readFrom(in))
        throw UsageError(("cannot read the MIDI file \"" + file.getFullPathName() + "\"").toStdString());
    midi.convertTimestampTicksToSeconds();

    Phrase phrase;
    // The last timestamp includes meta events, so a trailing end-of-track event can set where the
    // music ends.
    phrase.lengthSeconds = juce::jmax(0.0, midi.getLastTimestamp());
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack(track))
            if (!holder->message.isMetaEvent())
                phrase.events.addEvent(holder->message);
    phrase.events.updateMatchedPairs();
    return phrase;
}

} // namespace morvek::render
