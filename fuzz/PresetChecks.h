#pragma once

// Properties of a preset that every fuzzer reading preset files checks.

#include "presets/PresetData.h"

#include <cstdlib>

namespace morvek::fuzz
{

// Every step of all eight patterns within its range.
inline bool patternsInRange(const PatternSet& set)
{
    for (const auto& steps : set.patterns)
        for (size_t s = 0; s < (size_t)Pattern::numSteps; ++s)
            if (steps.flags[s] > 7 || std::abs(steps.notes[s]) > 24)
                return false;
    return true;
}

// The same sound: name, category, every value and the patterns.
inline bool samePreset(const PresetData& a, const PresetData& b)
{
    return a.name == b.name && a.category == b.category && a.values == b.values && a.patterns == b.patterns;
}

} // namespace morvek::fuzz
