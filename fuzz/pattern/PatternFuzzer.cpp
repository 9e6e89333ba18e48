// StepPattern::fromString on any text: it either stores 16 steps within
// their ranges, which read back unchanged through toString, or changes nothing.

#include "fuzz/FuzzCheck.h"

#include "engine/sequencer/StepPattern.h"

#include <cstddef>
#include <cstdint>
#include <string>

using morvek::StepPattern;

namespace
{

const char* const startText = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";

bool stepsInRange(const StepPattern& pattern)
{
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        const int note = pattern.notes[s].load();
        if (pattern.flags[s].load() > 7 || note < -24 || note > 24)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StepPattern pattern;
    FUZZ_CHECK(pattern.fromString(startText));
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!pattern.fromString(text))
    {
        FUZZ_CHECK(pattern.toString() == startText);
        return 0;
    }
    FUZZ_CHECK(stepsInRange(pattern));
    const std::string written = pattern.toString();
    StepPattern again;
    FUZZ_CHECK(again.fromString(written));
    FUZZ_CHECK(again.toString() == written);
    return 0;
}
