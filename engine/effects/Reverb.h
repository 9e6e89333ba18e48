#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace morvek
{

// juce::Reverb's algorithm and its every bit (eight parallel combs and four
// series all-passes per channel, the same parameter smoothing), made cheaper:
// the delay lines wrap with a compare instead of an integer division, and
// while the parameters hold still, runs of samples between the lines' wraps go
// through each stage in lanes (every sample still takes the same operations in
// the same order).
// Threads: setSampleRate and reset where juce::Reverb's may run (they allocate);
// setParameters and processStereo on the audio thread.
class Reverb
{
public:
    Reverb();

    void setParameters(const juce::Reverb::Parameters& newParams) noexcept;
    void setSampleRate(double sampleRate);
    void reset() noexcept;
    void processStereo(float* left, float* right, int numSamples) noexcept;

    // Whether the combs may run in AVX2 registers where the processor has
    // them. Same bits either way; tests compare the two.
    bool avx2 = true;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

private:
    struct Line
    {
        std::vector<float> buffer;
        int size = 0, index = 0;

        void setSize(int newSize);
        void clear() noexcept { std::fill(buffer.begin(), buffer.end(), 0.0f); }
    };

    struct Channel
    {
        std::array<Line, numCombs> combs;
        std::array<float, numCombs> last{};
        std::array<Line, numAllPasses> allPasses;
    };

    // Samples at most in one run of steady parameters between the lines' wraps,
    // and at least: shorter stretches go sample by sample.
    static constexpr int maxRun = 128;
    static constexpr int minRun = 8;

    // One sample of both channels with the given parameter values.
    void step(float& left, float& right, float damp, float fb, float dry, float wet1, float wet2) noexcept;
    bool smoothing() const noexcept;
    // Samples until the first line comes back to its start, up to maxRun.
    int samplesBeforeAWrap() const noexcept;
    // n (up to samplesBeforeAWrap) samples at the parameters' targets.
    void run(float* left, float* right, int n) noexcept;
    // The combs' filters and writes of a run; their reads are summed before.
    void combRecurrence(const float* input, int n, float damp, float fb) noexcept;
    static void combTail(float* line, const float* input, int n, float& last, float keep, float damp,
                         float fb) noexcept;

    std::array<Channel, 2> channels;
    float gain = 0.0f;
    juce::Reverb::Parameters parameters;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace morvek
