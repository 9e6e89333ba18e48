#pragma once

#include "engine/Transport.h"

#include <optional>

namespace morvek
{

// The host's transport for every block, where a host reports it only in some.
// LV2 hosts send a time:Position only when the transport starts or stops, the
// tempo changes or the position jumps, and JUCE 7.0.5's LV2 wrapper forgets it
// after the block it came in: the blocks between would play as if no host were
// there. A position means "here, moving at this tempo and speed", so between
// reports the clock keeps the last one and runs it on by each block's samples
// while the transport plays. Audio thread only.
class HostClock
{
public:
    void prepare(double sampleRate) noexcept { fs = sampleRate > 0.0 ? sampleRate : 44100.0; }

    // The transport of a numSamples block: the host's report if it sent one,
    // else the last report run on to this block, else no host transport.
    Transport next(const std::optional<Transport>& reported, int numSamples) noexcept;

private:
    void advance(int numSamples) noexcept;

    double fs = 44100.0;
    std::optional<Transport> last;
};

} // namespace morvek
