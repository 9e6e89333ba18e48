#pragma once

// The host's transport as the engine reads it.

namespace morvek
{

// The host's play head as read at the start of a block.
struct Transport
{
    bool hasBpm = false;
    bool hasPpq = false;
    bool playing = false;
    double bpm = 120.0;
    double ppqPosition = 0.0;
};

} // namespace morvek
