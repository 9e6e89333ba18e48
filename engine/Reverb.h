#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace morvek
{

// juce::Reverb's algorithm and its every bit (eight parallel combs and four
// series all-passes per channel, the same parameter smoothing), made cheaper:
// the delay lines wrap with a compare instead of an integer division, and the
// sample loop is written for the compiler to keep the state in registers.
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

    std::array<Channel, 2> channels;
    float gain = 0.0f;
    juce::Reverb::Parameters parameters;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace morvek
