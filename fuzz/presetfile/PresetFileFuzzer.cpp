// The program and bank file readers on any bytes. The first byte picks the
// reader, the rest is the file. A refused file leaves the target as it was
// and says why, naming the file; a taken one is playable (every known ID,
// nothing else, each value within its range, a short name) and the file
// written from it reads back to the same.

#include "fuzz/FuzzCheck.h"
#include "fuzz/PresetChecks.h"

#include "parameters/Parameters.h"
#include "presets/PresetFile.h"
#include "presets/UserBank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace morvek;

namespace
{

const juce::String sourceText = "fuzzed.morvek";

using fuzz::patternsInRange;
using fuzz::samePreset;

bool playable(const PresetData& p)
{
    if (p.values.size() != allParams().size() || juce::String(p.name).length() > 22 || p.category.empty())
        return false;
    for (const auto& def : allParams())
    {
        const auto it = p.values.find(def.id);
        if (it == p.values.end() || !(it->second >= def.minValue && it->second <= def.maxValue))
            return false;
    }
    if (!patternsInRange(p.patterns))
        return false;
    return true;
}

void refusedClearly(const presetfile::ReadResult& result)
{
    FUZZ_CHECK(!result.ok);
    FUZZ_CHECK(result.error.contains("\"" + sourceText + "\""));
}

void fuzzProgram(const uint8_t* data, size_t size)
{
    PresetData program;
    program.name = "UNTOUCHED";
    const auto result = presetfile::readProgram(data, size, sourceText, program);
    if (!result.ok)
    {
        refusedClearly(result);
        FUZZ_CHECK(program.name == "UNTOUCHED" && program.values.empty());
        return;
    }
    FUZZ_CHECK(playable(program));
    const juce::String written = presetfile::programDocument(program);
    PresetData again;
    FUZZ_CHECK(
        presetfile::readProgram(written.toRawUTF8(), written.getNumBytesAsUTF8(), sourceText, again).ok);
    FUZZ_CHECK(samePreset(again, program));
}

void fuzzBank(const uint8_t* data, size_t size)
{
    std::vector<PresetData> slots(1);
    const auto result = presetfile::readBank(data, size, sourceText, slots);
    if (!result.ok)
    {
        refusedClearly(result);
        FUZZ_CHECK(slots.size() == 1);
        return;
    }
    FUZZ_CHECK(slots.size() == (size_t)userbank::numSlots);
    for (const auto& slot : slots)
        FUZZ_CHECK(slot.values.empty() || playable(slot));
    const juce::String written = userbank::bankDocument(slots)->toString();
    std::vector<PresetData> again;
    FUZZ_CHECK(presetfile::readBank(written.toRawUTF8(), written.getNumBytesAsUTF8(), sourceText, again).ok);
    for (size_t s = 0; s < slots.size(); ++s)
        FUZZ_CHECK(samePreset(again[s], slots[s]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        fuzzProgram(data + 1, size - 1);
    else
        fuzzBank(data + 1, size - 1);
    return 0;
}
