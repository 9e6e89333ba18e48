#include "engine/sequencer/StepPattern.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace morvek
{

std::string StepPattern::toString() const
{
    std::ostringstream text;
    for (int i = 0; i < numSteps; ++i)
    {
        if (i > 0)
            text << ';';
        text << (unsigned)flags[i].load() << ':' << (int)notes[i].load();
    }
    return text.str();
}

bool StepPattern::fromString(const std::string& text)
{
    std::istringstream stream(text);
    uint8_t newFlags[numSteps] = {};
    int8_t newNotes[numSteps] = {};
    int count = 0;
    std::string item;
    // Items past the 16th are never looked at, so a longer text still loads.
    while (count < numSteps && std::getline(stream, item, ';'))
    {
        int a = 0;
        int b = 0;
        if (std::sscanf(item.c_str(), "%d:%d", &a, &b) != 2)
            return false;
        newFlags[count] = (uint8_t)(a & 7);
        newNotes[count] = (int8_t)std::clamp(b, -24, 24);
        ++count;
    }
    if (count != numSteps)
        return false;
    for (int i = 0; i < numSteps; ++i)
    {
        flags[i].store(newFlags[i]);
        notes[i].store(newNotes[i]);
    }
    return true;
}

} // namespace morvek
