#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace morvek
{

// What the engine publishes for the panel: the scope's ring of the left
// output, the output level, the tube's heat and the step the pattern plays.
//
// Threads: the audio thread writes, through the publish functions from the
// engine's prepare and process; any other thread loads each value atomically
// (tests store in its place to stand in for the engine). The ring's write
// index is stored with release after its sample, so a reader that loads the
// index sees the samples before it.
struct EngineReadout
{
    static constexpr int scopeSize = 512;

    EngineReadout();

    // The block's left output into the ring and the meters, after the tube
    // stage's peak at its drive.
    void publishBlock(const float* left, int numSamples, float tubePeak, float tubeDrive) noexcept;
    // -1 while the pattern plays no step.
    void publishArpStep(int32_t step) noexcept { arpStep.store(step, std::memory_order_relaxed); }

    std::array<std::atomic<float>, scopeSize> scope;
    std::atomic<int32_t> scopeWrite{0};
    std::atomic<float> outLevel{0.0f};
    std::atomic<float> tubeHeat{0.4f};
    std::atomic<int32_t> arpStep{-1};

private:
    // Feeds the ring; returns the samples' peak.
    float publishScope(const float* left, int numSamples) noexcept;
};

} // namespace morvek
