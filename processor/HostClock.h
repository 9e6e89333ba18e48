#pragma once

#include "engine/Transport.h"

#include <optional>

namespace morvek
{

// The fields of an LV2 time:Position that place it in the song, as the host
// sent them (in the host's beats; a bar counted from 0).
struct SongPlace
{
    std::optional<double> bar, barBeat, beat, beatsPerBar;
};

// Where the song stands, in the host's beats, or nothing when the host did not
// say. The bar and the beat within it are what every host we know sends
// (Ardour sends only those); time:beat, the beat counted from the song's
// start, stands in when they are missing. Qtractor 0.9 fills both fields its
// own way: time:barBeat with the beats before the bar and time:beat with the
// beat within the bar counted from 1; such a report is read as that. No
// conforming report looks like it: its time:barBeat lies within a bar, and on
// the song's first beat time:beat is 0. Any thread.
std::optional<double> songBeat(const SongPlace& sent) noexcept;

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
