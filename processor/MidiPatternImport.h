#pragma once

#include "engine/sequencer/MidiPattern.h"

#include <juce_core/juce_core.h>

#include <optional>

// A MIDI file read into patterns, as the panel's import and a dropped file
// take it and as morvek-render prints it.
// Threads: message thread (or the renderer's only thread).
namespace morvek
{

struct ClipRead
{
    std::optional<ClipPatterns> clip;
    juce::String error; // one line, when there is no clip
};

// The step of "arp_rate" index `arpRate` in quarter notes.
double stepBeatsOfRate(int arpRate) noexcept;

// Reads the regular file `file` (bounded) or the bytes of one named `name`
// into at most maxPatterns patterns on the rate's steps.
ClipRead readMidiClip(const juce::File& file, int arpRate, int maxPatterns);
ClipRead readMidiClip(const juce::MemoryBlock& bytes, const juce::String& name, int arpRate, int maxPatterns);

// "3 patterns from \"line.mid\" into C to E, chained; 5 notes past H left out".
juce::String clipSummary(const ClipPatterns& clip, int first, const juce::String& fileName);

// True for a name the step grid takes when dropped: ".mid" or ".midi", any case.
bool isMidiFileName(const juce::String& path);

} // namespace morvek
