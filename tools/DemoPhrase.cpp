#include "tools/DemoPhrase.h"

#include <array>

namespace morvek
{

namespace
{
constexpr int numBars = 4;
constexpr juce::uint8 velocity = 100;
constexpr int heldNote = 45;

// A, F, C and G: the minor progression acid tracks lean on, bass note first.
constexpr std::array<std::array<int, 4>, numBars> chords{{
    {45, 57, 60, 64},
    {41, 57, 60, 65},
    {48, 55, 60, 64},
    {43, 55, 59, 62},
}};

void addNote(juce::MidiMessageSequence& events, int note, double start, double end)
{
    events.addEvent(juce::MidiMessage::noteOn(1, note, velocity).withTimeStamp(start));
    events.addEvent(juce::MidiMessage::noteOff(1, note).withTimeStamp(end));
}

// The gap before the next chord lets the release be heard.
void addChordProgression(juce::MidiMessageSequence& events, double bar)
{
    for (int i = 0; i < numBars; ++i)
        for (const int note : chords[(size_t)i])
            addNote(events, note, i * bar, (i + 0.875) * bar);
}
} // namespace

Phrase demoPhrase(bool arpOn, double bpm)
{
    const double bar = 4.0 * 60.0 / juce::jlimit(20.0, 999.0, bpm);
    Phrase phrase;
    phrase.lengthSeconds = numBars * bar;
    if (arpOn)
        addNote(phrase.events, heldNote, 0.0, phrase.lengthSeconds);
    else
        addChordProgression(phrase.events, bar);
    phrase.events.updateMatchedPairs();
    return phrase;
}

} // namespace morvek
