#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvek
{

// Timed MIDI to play into the processor, time stamps in seconds from the start.
// lengthSeconds is where the music ends, which may lie after the last event.
struct Phrase
{
    juce::MidiMessageSequence events;
    double lengthSeconds = 0.0;
};

// Four bars that show a program off at the tempo `bpm`: with the arpeggiator on,
// one bass note held so that the arpeggio and its pattern play at every rate;
// otherwise a chord progression with a bass note under each chord.
Phrase demoPhrase(bool arpOn, double bpm);

} // namespace morvek
