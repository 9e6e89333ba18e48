#pragma once

#include "engine/sequencer/PatternGenerator.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace morvek::render
{

// One --set: a parameter ID and a real value as the parameter shows it.
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

// One --pattern-slot: pattern `slot` (0 for A) set from a text of 1 to 16
// items, which is also its length.
struct PatternSlotText
{
    int slot = 0;
    juce::String text;
};

// One --pattern-seed: pattern `slot`'s seed, which draws its steps' chances.
struct PatternSeed
{
    int slot = 0;
    uint32_t seed = 0;
};

// The command line, checked for form; names and ranges that only the
// processor knows are checked when they are applied.
struct RenderOptions
{
    std::optional<int> program;
    std::optional<juce::String> presetName;
    std::optional<juce::File> presetFile;
    std::optional<juce::File> stateFile;
    std::vector<ParameterSetting> settings;
    std::optional<juce::String> pattern;
    std::vector<PatternSlotText> patternSlots;
    std::vector<PatternSeed> patternSeeds;
    std::optional<juce::String> chain;
    std::optional<juce::File> midiFile;
    std::optional<double> bpm;
    bool play = false;
    std::optional<int> playFromBar;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::optional<double> seconds;
    std::optional<juce::File> outFile;
    std::optional<juce::File> arpMidiFile;
    // --pattern-from-midi: the MIDI file whose import is printed instead of a render.
    std::optional<juce::File> patternFromMidi;
    bool floatSamples = false;
    bool quiet = false;
    bool bench = false;
    bool help = false;
    // --generate: print the pattern these settings write (over --pattern) instead of rendering.
    std::optional<generator::Settings> generate;

    // Finding a sound and comparing two: --find lists the programs the
    // panel's browser would show for a query (narrowed by --category and
    // --favourites) instead of rendering; --slot plays slot A (0) or B (1)
    // of the sound, as its state keeps them.
    std::optional<juce::String> find;
    std::optional<juce::String> category;
    std::optional<juce::File> favouritesFile;
    std::optional<int> soundSlot;
};

// The host's tempo: --bpm, or a host default while --play runs without it;
// none when the host has no transport.
std::optional<double> hostTempo(const RenderOptions& options);

// Parses the arguments after the program name; throws UsageError.
RenderOptions parseOptions(const juce::StringArray& args);

// The --help text.
juce::String usageText();

} // namespace morvek::render
