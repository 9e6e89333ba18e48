#pragma once

// The factory library in its compact form: each preset is its category's
// base map, the few parameters in which it departs from it, a step pattern
// chosen by number, and a master level. buildFactoryPresets() (PresetData.h)
// expands it into complete presets.
// Threads: everything here is pure and may be called from any thread; in
// practice the processor's constructor calls it on the message thread.

#include "PresetData.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvek
{
namespace presetlib
{

constexpr int numFactory = 100;

// One factory preset as designed. patternIndex picks a row of the pattern
// table; -1 leaves the choice to the category.
struct Def
{
    const char* category;
    const char* name;
    std::map<std::string, float> values;
    int32_t patternIndex;
};

// The 100 definitions in factory order; a new vector on every call.
std::vector<Def> definitions();

// The starting map of a category; any name that is not one of the first
// eight categories gets the "FX" base.
const std::map<std::string, float>& categoryBase(const std::string& category);

struct PatternRow
{
    uint8_t flags[16];
    int8_t notes[16];
};

// The pattern a preset of `category` with `patternIndex` carries.
const PatternRow& patternFor(const std::string& category, int32_t patternIndex);

// Each factory preset's "master_vol", by factory index; chosen so that the
// presets play at matched loudness.
extern const std::array<float, numFactory> kFactoryMaster;

} // namespace presetlib
} // namespace morvek
