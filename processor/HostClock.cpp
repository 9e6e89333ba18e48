#include "processor/HostClock.h"

namespace morvek
{

Transport HostClock::next(const std::optional<Transport>& reported, int numSamples) noexcept
{
    if (reported.has_value())
        last = reported;
    const Transport now = last.value_or(Transport{});
    advance(numSamples);
    return now;
}

void HostClock::advance(int numSamples) noexcept
{
    if (last.has_value() && last->playing && last->hasBpm && last->hasPpq)
        last->ppqPosition += (double)numSamples / fs * last->bpm / 60.0;
}

} // namespace morvek
