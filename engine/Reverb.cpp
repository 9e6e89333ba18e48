/*
 * Stereo reverb in which each channel runs eight parallel feedback combs with a damping filter,
 * then four all-passes in series. All of them are fed by the mono sum of both inputs, and the
 * result is mixed back over the dry signal in place. setParameters sets smoothed targets,
 * setSampleRate sizes every line for the rate, and processStereo advances all lines one sample at
 * a time. The right channel's lines are 23 samples longer at 44.1 kHz, so the two sides differ.
 */
#include "Reverb.h"

namespace morvek
{

namespace
{
// juce::Reverb's guard against denormals, kept for the same bits.
inline float undenormalise(float x) noexcept
{
    // A value such as 1e-30 vanishes when added to 0.1, so the result is exactly 0.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

inline void advance(int& index, int size) noexcept
{
    if (++index >= size)
        index = 0;
}
} // namespace

Reverb::Reverb()
{
    setParameters(juce::Reverb::Parameters());
    setSampleRate(44100.0);
}

void Reverb::Line::setSize(int newSize)
{
    if (newSize != size)
    {
        index = 0;
        // The buffer holds at least one sample even for a size of 0, and a new size restarts the
        // index.
        buffer.assign((size_t)std::max(newSize, 1), 0.0f);
        size = newSize;
    }
    clear();
}

void Reverb::setParameters(const juce::Reverb::Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue(p.dryLevel * 2.0f);
    // At width 1 each side hears only its own lines because wet2 is 0; at width 0 both get half
    // the wet level.
    wetGain1.setTargetValue(0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - p.width));
    const bool frozen = p.freezeMode >= 0.5f;
    // When frozen, new input is cut and the lines feed back at 1 without damping, so the tail
    // holds.
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue(frozen ? 0.0f : p.damping * 0.4f);
    // A room size of 0 .. 1 gives feedback of 0.7 .. 0.98.
    feedback.setTargetValue(frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void Reverb::setSampleRate(double sampleRate)
{
    static constexpr short combTunings[numCombs] = {1116, 1188, 1277, 1356,
                                                    1422, 1491, 1557, 1617}; // at 44.1 kHz
    static constexpr short allPassTunings[numAllPasses] = {556, 441, 341, 225};
    constexpr int stereoSpread = 23;
    const int rate = (int)sampleRate;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numCombs; ++i)
        {
            // Integer scaling truncates: at 48 kHz the first left comb gets 1116 * 48000 / 44100 =
            // 1214 samples.
            channels[(size_t)c].combs[(size_t)i].setSize((rate * (combTunings[i] + c * stereoSpread)) /
                                                         44100);
            channels[(size_t)c].last[(size_t)i] = 0.0f;
        }
        for (int i = 0; i < numAllPasses; ++i)
            channels[(size_t)c].allPasses[(size_t)i].setSize((rate * (allPassTunings[i] + c * stereoSpread)) /
                                                             44100);
    }
    // The ramps restart at 10 ms long for the new rate.
    for (auto* s : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        s->reset(sampleRate, 0.01);
}

void Reverb::reset() noexcept
{
    for (auto& ch : channels)
    {
        for (auto& line : ch.combs)
            line.clear();
        ch.last.fill(0.0f);
        for (auto& line : ch.allPasses)
            line.clear();
    }
}

void Reverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    Channel& l = channels[0];
    Channel& r = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        const float keep = 1.0f - damp;

        // The combs in parallel, summed in order.
        float outL = 0.0f, outR = 0.0f;
        for (int j = 0; j < numCombs; ++j)
        {
            for (Channel* ch : {&l, &r})
            {
                Line& line = ch->combs[(size_t)j];
                float& last = ch->last[(size_t)j];
                // The oldest sample is read before its slot is overwritten; last is a one-pole
                // lowpass, weighted by damp, in the feedback path.
                const float output = line.buffer[(size_t)line.index];
                last = undenormalise(output * keep + last * damp);
                line.buffer[(size_t)line.index] = undenormalise(input + last * fb);
                advance(line.index, line.size);
                (ch == &l ? outL : outR) += output;
            }
        }

        // The all-passes in series.
        for (int j = 0; j < numAllPasses; ++j)
        {
            for (Channel* ch : {&l, &r})
            {
                Line& line = ch->allPasses[(size_t)j];
                float& out = ch == &l ? outL : outR;
                const float buffered = line.buffer[(size_t)line.index];
                // Each all-pass stores its input plus half the delayed sample and passes on the
                // delayed sample minus the input.
                line.buffer[(size_t)line.index] = undenormalise(out + buffered * 0.5f);
                advance(line.index, line.size);
                out = buffered - out;
            }
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        // wet1 weights a side's own output and wet2 the other side's.
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

} // namespace morvek
