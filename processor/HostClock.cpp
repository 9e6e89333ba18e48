/*
 * Turns the host's occasional position reports into one transport per block, running the last
 * report on between reports.
 */
#include "processor/HostClock.h"

namespace morvek
{

std::optional<double> songBeat(const SongPlace& sent) noexcept
{
    if (!sent.bar || !sent.barBeat || !sent.beatsPerBar)
        return sent.beat;
    const double barStart = *sent.bar * *sent.beatsPerBar;
    // Qtractor's form, traced: bar 2 at 4 beats per bar gives barStart 8, barBeat 8 equals it, and
    // beat 3 gives 10.
    const bool beatsBeforeTheBar = *sent.barBeat == barStart;
    if (beatsBeforeTheBar && sent.beat && *sent.beat >= 1.0 && *sent.beat <= *sent.beatsPerBar)
        return barStart + *sent.beat - 1.0;
    return barStart + *sent.barBeat;
}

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
    // Moves on by the block's length in beats: 480 samples at 48 kHz and 120 bpm add 0.02.
    if (last.has_value() && last->playing && last->hasBpm && last->hasPpq)
        last->ppqPosition += (double)numSamples / fs * last->bpm / 60.0;
}

} // namespace morvek
