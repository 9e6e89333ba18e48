#include "engine/EngineReadout.h"
#include "engine/dsp/LaneVectors.h"

#include <algorithm>
#include <cmath>

namespace morvek
{
namespace
{
// The largest magnitude, NaNs passed over as std::max passes them, four
// samples side by side.
float peakOf(const float* x, int n) noexcept
{
    using F = simd::Lanes<4>::F;
    using I = simd::Lanes<4>::I;
    const I magnitudeBits = simd::splat<I>(0x7fffffff);
    F peaks{};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const F magnitude = simd::asFloat<F>(simd::asInt<I>(simd::loadFrom<F>(x + i)) & magnitudeBits);
        peaks = peaks < magnitude ? magnitude : peaks;
    }
    float peak = 0.0f;
    for (int k = 0; k < 4; ++k)
        peak = std::max(peak, peaks[k]);
    for (; i < n; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}
} // namespace

EngineReadout::EngineReadout()
{
    for (auto& s : scope)
        s.store(0.0f, std::memory_order_relaxed);
}

float EngineReadout::publishScope(const float* left, int n) noexcept
{
    int32_t write = scopeWrite.load(std::memory_order_relaxed);
    // In runs up to the ring's end, so that no sample pays for the wrap.
    for (int done = 0; done < n;)
    {
        const int run = std::min(n - done, scopeSize - write);
        for (int i = 0; i < run; ++i)
            scope[(size_t)(write + i)].store(left[done + i], std::memory_order_relaxed);
        done += run;
        write = (write + run) % scopeSize;
    }
    // Release, once for the block: a reader that sees the new index also sees
    // every sample before it.
    scopeWrite.store(write, std::memory_order_release);
    return peakOf(left, n);
}

void EngineReadout::publishBlock(const float* left, int n, float tubePeak, float tubeDrive) noexcept
{
    const float outPeak = publishScope(left, n);
    const float heat = tubeHeat.load(std::memory_order_relaxed);
    tubeHeat.store(0.85f * heat + 0.15f * std::min(1.0f, (0.35f + 0.65f * tubeDrive) * tubePeak),
                   std::memory_order_relaxed);
    const float level = outLevel.load(std::memory_order_relaxed);
    outLevel.store(std::max(0.92f * level, outPeak), std::memory_order_relaxed);
}

} // namespace morvek
