// The effects' lane code built for AVX2: eight samples per register.

#include "LimiterLanes.h"

namespace morvek
{

int limitGroupsAvx2(float* left, float* right, const float* gains, int n) noexcept
{
    return limiter::limitGroups<8>(left, right, gains, n);
}

} // namespace morvek
