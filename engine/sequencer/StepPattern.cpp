#include "engine/sequencer/StepPattern.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace morvek
{

std::string Pattern::toString() const
{
    std::ostringstream text;
    for (int i = 0; i < numSteps; ++i)
    {
        if (i > 0)
            text << ';';
        text << (unsigned)flags[(size_t)i] << ':' << (int)notes[(size_t)i];
    }
    return text.str();
}

std::optional<Pattern> Pattern::fromString(std::string_view text)
{
    std::istringstream stream{std::string(text)};
    Pattern read;
    int count = 0;
    std::string item;
    while (count < numSteps && std::getline(stream, item, ';'))
    {
        int a = 0;
        int b = 0;
        if (std::sscanf(item.c_str(), "%d:%d", &a, &b) != 2)
            return std::nullopt;
        read.flags[(size_t)count] = (uint8_t)(a & 7);
        read.notes[(size_t)count] = (int8_t)std::clamp(b, -24, 24);
        ++count;
    }
    if (count != numSteps)
        return std::nullopt;
    return read;
}

} // namespace morvek
