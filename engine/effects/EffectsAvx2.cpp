// The effects' lane code built for AVX2: eight samples, or eight reverb
// combs, per register.

#include "engine/effects/LimiterLanes.h"
#include "engine/effects/ReverbLanes.h"

namespace morvek
{

int limitGroupsAvx2(float* left, float* right, const float* gains, int n) noexcept
{
    return limiter::limitGroups<8>(left, right, gains, n);
}

int combRecurrenceAvx2(float* const* lines, float* const* last, const float* input, int n, float damp,
                       float fb) noexcept
{
    return reverbLanes::combRecurrence<8>(lines, last, input, 0, n, damp, fb);
}

} // namespace morvek
