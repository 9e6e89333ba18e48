// Pattern::fromString on any text: it either reads 16 steps within their
// ranges, which read back unchanged through toString, or reads nothing.

#include "fuzz/FuzzCheck.h"

#include "engine/sequencer/StepPattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using morvek::Pattern;

namespace
{

bool stepsInRange(const Pattern& pattern)
{
    for (int s = 0; s < Pattern::numSteps; ++s)
        if (pattern.flags[(size_t)s] > 7 || std::abs(pattern.notes[(size_t)s]) > 24)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto pattern = Pattern::fromString(text);
    if (!pattern)
        return 0;
    FUZZ_CHECK(stepsInRange(*pattern));
    const std::string written = pattern->toString();
    const auto again = Pattern::fromString(written);
    FUZZ_CHECK(again && *again == *pattern);
    FUZZ_CHECK(again->toString() == written);
    return 0;
}
