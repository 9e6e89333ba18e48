#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace morvek
{

enum ParamKind : int32_t
{
    Float = 0,
    Int = 1,
    Choice = 2,
    Bool = 3
};

// One automatable parameter, in real units.
struct ParamDef
{
    const char* id;
    const char* name;
    int32_t kind;
    float minValue;
    float maxValue;
    float defaultValue;
    float skew;
    const char* choices;
};

// The 68 parameters in host order. Immutable after its thread-safe first call;
// any thread.
const std::vector<ParamDef>& allParams();

// Index of a parameter ID in allParams(), or -1. Any thread.
int paramIndex(const char* id) noexcept;

// Value text of a Float or Int parameter. Any thread; touches no shared state.
juce::String fmt(float value, const juce::String& id);

} // namespace morvek
