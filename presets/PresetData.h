#pragma once

#include "engine/sequencer/StepPattern.h"

#include <map>
#include <string>
#include <vector>

namespace morvek
{

// One complete preset: name, category, parameter map (ID -> real value) and
// its eight step patterns with their lengths and chain. Parameters missing from the map take their default
// when the preset is applied.
struct PresetData
{
    std::string name;
    std::string category;
    std::map<std::string, float> values;
    PatternSet patterns;
};

// Programs of each bank: the factory's, and the user's slots after them.
constexpr int programsPerBank = 100;

// The factory presets in factory order. Message thread (constructor).
std::vector<PresetData> buildFactoryPresets();

} // namespace morvek
