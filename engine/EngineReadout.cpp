#include "engine/EngineReadout.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

EngineReadout::EngineReadout()
{
    for (auto& s : scope)
        s.store(0.0f, std::memory_order_relaxed);
}

float EngineReadout::publishScope(const float* left, int n) noexcept
{
    int32_t write = scopeWrite.load(std::memory_order_relaxed);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        scope[(size_t)write].store(left[i], std::memory_order_relaxed);
        write = (write + 1) % scopeSize;
        // Release: a reader that sees the new index also sees the sample before it.
        scopeWrite.store(write, std::memory_order_release);
        peak = std::max(peak, std::abs(left[i]));
    }
    return peak;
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
