#include "tools/MidiInput.h"

#include "tools/RenderErrors.h"

namespace morvek::render
{

Phrase readMidiFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    if (!file.existsAsFile() || !in.openedOk() || !midi.readFrom(in))
        throw UsageError(("cannot read the MIDI file \"" + file.getFullPathName() + "\"").toStdString());
    midi.convertTimestampTicksToSeconds();

    Phrase phrase;
    phrase.lengthSeconds = juce::jmax(0.0, midi.getLastTimestamp());
    for (int track = 0; track < midi.getNumTracks(); ++track)
        for (const auto* holder : *midi.getTrack(track))
            if (!holder->message.isMetaEvent())
                phrase.events.addEvent(holder->message);
    phrase.events.updateMatchedPairs();
    return phrase;
}

} // namespace morvek::render
