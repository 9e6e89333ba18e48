#pragma once

#include "processor/PluginProcessor.h"

#include "presets/FileResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The arpeggio as the panel's MIDI tile hands it out: the notes the
// arpeggiator would play from a bar start for the keys on the engine's shelf
// (held or latched now, else those of the last arpeggio, else one C2), at the
// tempo in force, with the current parameter values and pattern.
// Threads: message thread only; nothing of it runs on the audio thread.
namespace morvek
{

struct ArpExport
{
    juce::MidiFile file;
    juce::String fileName; // "<PROGRAM> <bpm>bpm <n>bars.mid"
    double bpm = 0.0;
    int numNotes = 0;
};

// The lengths the tile offers, in bars.
inline constexpr int arpExportBars[] = {1, 2, 4, 8};

// The key the export plays when no key was ever pressed: C2.
inline constexpr int defaultExportNote = 36;

ArpExport exportArpeggio(MorvekOneAudioProcessor& processor, int bars);

// "ACID LEAD 126bpm 4bars.mid": the tempo to at most two decimals, one bar as
// "1bar", and no character a file system refuses.
juce::String arpFileName(const juce::String& programName, double bpm, int bars);

// Writes the file whole or not at all, through the one whole-file writer;
// failed, with the reason, leaves what was at `target` as it was.
FileResult writeMidiFile(const juce::MidiFile& file, const juce::File& target);

} // namespace morvek
