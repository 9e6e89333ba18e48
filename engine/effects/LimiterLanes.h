#pragma once

// The master limiter over several samples at once: the curve of
// EffectsChain::limitSample, with the bits of its std::tanh (Tanh.h). Included
// by the effects and by their AVX2 build; each compiles its own copy for its
// instruction set. Audio thread only (pure apart from the samples it writes).

#include "engine/dsp/Tanh.h"

#include <cstring>
#include <initializer_list>

namespace morvek
{

namespace limiter
{
constexpr float knee = 0.7f;
constexpr float range = 0.3f;

// limitSample of each lane.
template <int W>
[[gnu::always_inline]] inline typename tanhLanes::Lanes<W>::F
limit(typename tanhLanes::Lanes<W>::F y) noexcept
{
    using namespace tanhLanes;
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const I sign = asInt<I>(y) & (int32_t)0x80000000u;
    const F a = asFloat<F>(asInt<I>(y) & 0x7fffffff);
    const I past = a > knee;
    bool anyPast = false;
    for (int j = 0; j < W; ++j)
        anyPast = anyPast || past[j] != 0;
    if (!anyPast)
        return y;
    const F bent = knee + range * tanhOfPositive<W>((a - knee) / range);
    return choose(past, asFloat<F>(asInt<I>(bent) | sign), y);
}

// x[i] = limitSample(gains[i] * x[i]) for the samples of left and right (may be
// null) in whole groups of W; returns how many samples it did.
template <int W> int limitGroups(float* left, float* right, const float* gains, int n) noexcept
{
    using F = typename tanhLanes::Lanes<W>::F;
    int i = 0;
    for (; i + W <= n; i += W)
        for (float* x : {left, right})
        {
            if (x == nullptr)
                continue;
            F g, y;
            std::memcpy(&g, gains + i, sizeof g);
            std::memcpy(&y, x + i, sizeof y);
            y = limit<W>(g * y);
            std::memcpy(x + i, &y, sizeof y);
        }
    return i;
}
} // namespace limiter

// limiter::limitGroups<8> compiled for AVX2; only on x86-64, where the
// processor has AVX2. Audio thread only.
int limitGroupsAvx2(float* left, float* right, const float* gains, int n) noexcept;

} // namespace morvek
