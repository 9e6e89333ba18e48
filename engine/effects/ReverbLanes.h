#pragma once

// What the reverb hands to its AVX2 build.

namespace morvek
{

namespace reverbLanes
{
constexpr int numCombs = 16; // both channels' eight
} // namespace reverbLanes

// The reverb combs' filters and writes over a run of n samples, eight combs
// side by side and eight samples at a time, as Reverb::combRecurrence does
// four by four: lines[j] is comb j's line at the run's start, last[j] its
// filter state. Returns how many samples it did (a multiple of eight); only on
// x86-64 where the processor has AVX2. Audio thread only.
int combRecurrenceAvx2(float* const* lines, float* const* last, const float* input, int n, float damp,
                       float fb) noexcept;

} // namespace morvek
