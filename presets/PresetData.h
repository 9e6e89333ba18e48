#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvek
{

// One complete preset: name, category, parameter map (ID -> real value) and a
// plain snapshot of its step pattern. Parameters missing from the map take
// their default when the preset is applied.
struct PresetData
{
    std::string name;
    std::string category;
    std::map<std::string, float> values;
    uint8_t flags[16] = {};
    int8_t notes[16] = {};
};

constexpr int numFactoryPresets = 100;

// The factory presets in factory order. Message thread (constructor).
std::vector<PresetData> buildFactoryPresets();

} // namespace morvek
