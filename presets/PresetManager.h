#pragma once

#include "PresetData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "../engine/Records.h"

namespace morvek
{

// The 200 programs: 100 factory presets and 100 user slots kept in the user
// bank file. Threads: message thread only; the audio thread sees its effects
// through the parameters' atomics and the pattern's atomic elements.
class PresetManager
{
public:
    static constexpr int numFactory = 100;
    static constexpr int numUser = 100;
    static constexpr int numPrograms = numFactory + numUser;

    PresetManager(juce::AudioProcessorValueTreeState& state, StepPattern& livePattern);

    // Makes program `index` current and applies it to the parameters and the pattern.
    void load(int index);

    // Stores the current sound into user slot 1..100 under `name` and rewrites the bank.
    void storeUser(int slotNumber, const juce::String& name);

    const PresetData& program(int index) const;

    // The user bank file; creates its folder when missing.
    static juce::File bankFile();

    juce::AudioProcessorValueTreeState* apvts;
    StepPattern* pattern;
    std::vector<PresetData> factory;
    std::vector<PresetData> user;
    int current = 0;
};

} // namespace morvek
