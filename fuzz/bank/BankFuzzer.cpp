// The user bank reader on any bytes: it either applies the file onto the 100
// slots or leaves them as created; whatever it read, the bank written from
// the slots reads back to the same slots.

#include "fuzz/FuzzCheck.h"
#include "fuzz/PresetChecks.h"

#include "presets/UserBank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace morvek;

namespace
{

std::vector<PresetData> freeSlots()
{
    std::vector<PresetData> slots;
    for (int s = 0; s < userbank::numSlots; ++s)
        slots.push_back(userbank::freeSlot(s));
    return slots;
}

using fuzz::patternsInRange;
using fuzz::samePreset;

bool wellFormed(const PresetData& slot)
{
    for (const auto& entry : slot.values)
        if (!std::isfinite(entry.second))
            return false;
    if (!patternsInRange(slot.patterns))
        return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<PresetData> created = freeSlots();
    std::vector<PresetData> slots = created;
    if (!userbank::applyBank(data, size, slots))
    {
        for (size_t s = 0; s < slots.size(); ++s)
            FUZZ_CHECK(samePreset(slots[s], created[s]));
        return 0;
    }
    FUZZ_CHECK(slots.size() == created.size());
    for (const auto& slot : slots)
        FUZZ_CHECK(wellFormed(slot));

    const juce::String written = userbank::bankDocument(slots)->toString();
    std::vector<PresetData> again = freeSlots();
    FUZZ_CHECK(userbank::applyBank(written.toRawUTF8(), written.getNumBytesAsUTF8(), again));
    for (size_t s = 0; s < slots.size(); ++s)
        if (!slots[s].values.empty())
            FUZZ_CHECK(samePreset(again[s], slots[s]));
    return 0;
}
