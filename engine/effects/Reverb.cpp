/*
 * Runs the juce::Reverb algorithm on two channels in one of two ways, which give the same bits.
 * processStereo decides per stretch: while any parameter glides, or fewer than minRun samples
 * remain before a line wraps, step handles one sample with the next smoothed values. Otherwise run
 * takes a whole stretch at the targets in three passes. readSamples sums each channel's comb
 * outputs before they are overwritten, combRecurrence filters and rewrites the combs (AVX2, then
 * four lanes, then scalar), and writeSamples runs the all-passes and the mix. Both paths advance
 * the same line indices and comb filter memories in channels.
 */
#include "engine/effects/Reverb.h"

#include "engine/dsp/CpuFeatures.h"
#include "engine/dsp/LaneVectors.h"
#include "engine/effects/ReverbLanes.h"

#include <algorithm>

namespace morvek
{

namespace
{
using reverbLanes::undenormalise;
using simd::loadFrom;
using simd::storeTo;

// Four samples side by side, or one: the run's stages are written once for
// both.
using Four = simd::Lanes<4>::F;

// Where a run's samples lie in each line.
struct RunLines
{
    // The comb pointers are read-only here; the combs are written through combRecurrence's own
    // pointers to the same samples.
    const float* combs[2][Reverb::numCombs];
    float* allPasses[2][Reverb::numAllPasses];
};

// Sample i (or i to i + 3) of the run before the combs are written: the input
// and each channel's combs summed in order.
template <class F>
void readSamples(const RunLines& lines, const float* left, const float* right, float gain, float* input,
                 float* sumL, float* sumR, int i) noexcept
{
    // Same input as step: (left + right) * gain. It is stored for the whole run because
    // combRecurrence needs every sample at once.
    storeTo(input + i, (loadFrom<F>(left + i) + loadFrom<F>(right + i)) * gain);
    float* sums[2] = {sumL, sumR};
    for (int c = 0; c < 2; ++c)
    {
        // Starts at zero and adds the combs in step's order (j = 0 to 7), so the float sums round
        // exactly as step's out[c] does.
        F sum = simd::splat<F>(0.0f);
        for (const float* comb : lines.combs[c])
            sum = sum + loadFrom<F>(comb + i);
        storeTo(sums[c] + i, sum);
    }
}

// Sample i (or i to i + 3) after the combs: the all-passes in series and the
// mix into the output.
template <class F>
void writeSamples(const RunLines& lines, float* left, float* right, const float* sumL, const float* sumR,
                  float dry, float wet1, float wet2, int i) noexcept
{
    F out[2] = {loadFrom<F>(sumL + i), loadFrom<F>(sumR + i)};
    for (int j = 0; j < Reverb::numAllPasses; ++j)
        for (int c = 0; c < 2; ++c)
        {
            float* line = lines.allPasses[c][j] + i;
            const F buffered = loadFrom<F>(line);
            // The line is written from the incoming value before out[c] is replaced, as in step;
            // swapping the two would feed the output back instead.
            storeTo(line, undenormalise(out[c] + buffered * 0.5f));
            out[c] = buffered - out[c];
        }
    const F l = loadFrom<F>(left + i), r = loadFrom<F>(right + i);
    // left and right still hold the dry input here, because readSamples only read them.
    storeTo(left + i, out[0] * wet1 + out[1] * wet2 + l * dry);
    storeTo(right + i, out[1] * wet1 + out[0] * wet2 + r * dry);
}

// Wraps with a compare, not a division; index stays in [0, size) when size is at least 1.
inline void advance(int& index, int size) noexcept
{
    if (++index >= size)
        index = 0;
}
} // namespace

Reverb::Reverb()
{
    // Sizes every line at 44.1 kHz, so processStereo has valid buffers even if setSampleRate is
    // never called.
    setParameters(juce::Reverb::Parameters());
    setSampleRate(44100.0);
}

void Reverb::Line::setSize(int newSize)
{
    // An unchanged size keeps the buffer and index but still zeroes the contents. The buffer holds
    // at least one float even when newSize is 0.
    if (newSize != size)
    {
        index = 0;
        buffer.assign((size_t)std::max(newSize, 1), 0.0f);
        size = newSize;
    }
    clear();
}

void Reverb::setParameters(const juce::Reverb::Parameters& p) noexcept
{
    // Width splits the wet gain between the channel's own output and the other channel's: width 1
    // gives wet1 = wet and wet2 = 0.
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue(p.dryLevel * 2.0f);
    wetGain1.setTargetValue(0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - p.width));
    const bool frozen = p.freezeMode >= 0.5f;
    // When frozen, no new input enters, damping drops to 0 and feedback to 1, so the combs
    // recirculate what they hold.
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue(frozen ? 0.0f : p.damping * 0.4f);
    // For example, roomSize 0.5 gives feedback 0.5 * 0.28 + 0.7 = 0.84.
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
            // Integer scaling rounds down. At 48 kHz, left comb 0 gets 48000 * 1116 / 44100 = 1214
            // samples, and the right one, with 23 more, gets 1239.
            channels[(size_t)c].combs[(size_t)i].setSize((rate * (combTunings[i] + c * stereoSpread)) /
                                                         44100);
            channels[(size_t)c].last[(size_t)i] = 0.0f;
        }
        for (int i = 0; i < numAllPasses; ++i)
            channels[(size_t)c].allPasses[(size_t)i].setSize((rate * (allPassTunings[i] + c * stereoSpread)) /
                                                             44100);
    }
    // Each smoothed value glides over 0.01 s toward a new target.
    for (auto* s : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        s->reset(sampleRate, 0.01);
}

// Zeroes the lines and the filter memories but keeps the indices and the smoothed values where
// they are.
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

void Reverb::step(float& left, float& right, float damp, float fb, float dry, float wet1, float wet2) noexcept
{
    const float input = (left + right) * gain;
    const float keep = 1.0f - damp;

    // The combs in parallel, summed in order.
    float out[2] = {0.0f, 0.0f};
    for (int j = 0; j < numCombs; ++j)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            Line& line = channels[c].combs[(size_t)j];
            float& last = channels[c].last[(size_t)j];
            const float output = line.buffer[(size_t)line.index];
            // One-pole low-pass on the comb's output; last carries from sample to sample and is
            // the only recurrence that run cannot put in lanes.
            last = undenormalise(output * keep + last * damp);
            line.buffer[(size_t)line.index] = undenormalise(input + last * fb);
            advance(line.index, line.size);
            out[c] += output;
        }
    }

    // The all-passes in series.
    for (int j = 0; j < numAllPasses; ++j)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            Line& line = channels[c].allPasses[(size_t)j];
            const float buffered = line.buffer[(size_t)line.index];
            line.buffer[(size_t)line.index] = undenormalise(out[c] + buffered * 0.5f);
            advance(line.index, line.size);
            out[c] = buffered - out[c];
        }
    }

    const float outL = out[0], outR = out[1];
    left = outL * wet1 + outR * wet2 + left * dry;
    right = outR * wet1 + outL * wet2 + right * dry;
}

bool Reverb::smoothing() const noexcept
{
    return damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() ||
           wetGain1.isSmoothing() || wetGain2.isSmoothing();
}

int Reverb::samplesBeforeAWrap() const noexcept
{
    // A line's remaining samples before its index wraps are size - index; a run no longer than the
    // least of these reads contiguous memory in every line.
    int room = maxRun;
    for (const Channel& ch : channels)
    {
        for (const Line& line : ch.combs)
            room = std::min(room, line.size - line.index);
        for (const Line& line : ch.allPasses)
            room = std::min(room, line.size - line.index);
    }
    return room;
}

void Reverb::combRecurrence(const float* input, int n, float damp, float fb) noexcept
{
    const float keep = 1.0f - damp;
    // The sixteen combs are flat at c * numCombs + j, each pointing at its line's current index.
    float* lines[2 * numCombs];
    float* last[2 * numCombs];
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < (size_t)numCombs; ++j)
        {
            Line& line = channels[c].combs[j];
            lines[c * numCombs + j] = line.buffer.data() + line.index;
            last[c * numCombs + j] = &channels[c].last[j];
        }
    static_assert(reverbLanes::numCombs == 2 * numCombs, "both channels' combs");
#ifdef MORVEK_VOICE_LANES
    // Each lane pass returns how many samples it finished, and the next pass starts there; without
    // SSE2 everything falls to combTail.
    int i = avx2 && avx2Usable() ? combRecurrenceAvx2(lines, last, input, n, damp, fb) : 0;
#else
    int i = 0;
#endif
#ifdef __SSE2__
    // What AVX2 has not done eight by eight, four by four.
    i = reverbLanes::combRecurrence<4>(lines, last, input, i, n, damp, fb);
#endif
    for (int j = 0; j < 2 * numCombs; ++j)
        combTail(lines[j] + i, input + i, n - i, *last[j], keep, damp, fb);
}

void Reverb::combTail(float* line, const float* input, int n, float& last, float keep, float damp,
                      float fb) noexcept
{
    // The same two formulas as step's comb, so each sample rounds identically.
    for (int i = 0; i < n; ++i)
    {
        last = undenormalise(line[i] * keep + last * damp);
        line[i] = undenormalise(input[i] + last * fb);
    }
}

void Reverb::run(float* left, float* right, int n) noexcept
{
    // Within a run no line wraps, so every line's samples of the run lie side
    // by side, and each is read and written once. Only the combs' one-pole
    // filters carry from sample to sample; everything else runs four samples
    // side by side, with each sample's operations in step's order.
    const float damp = damping.getTargetValue(), fb = feedback.getTargetValue();
    const float dry = dryGain.getTargetValue(), wet1 = wetGain1.getTargetValue(),
                wet2 = wetGain2.getTargetValue();
    RunLines lines;
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t j = 0; j < (size_t)numCombs; ++j)
            lines.combs[c][j] = channels[c].combs[j].buffer.data() + channels[c].combs[j].index;
        for (size_t j = 0; j < (size_t)numAllPasses; ++j)
            lines.allPasses[c][j] = channels[c].allPasses[j].buffer.data() + channels[c].allPasses[j].index;
    }

    // (input is set through memcpy, which the compiler does not follow.)
    float input[maxRun] = {}, sumL[maxRun], sumR[maxRun];
    int i = 0;
    // Every sample's comb sums are read before combRecurrence overwrites those comb samples with
    // new values.
    for (; i + 4 <= n; i += 4)
        readSamples<Four>(lines, left, right, gain, input, sumL, sumR, i);
    for (; i < n; ++i)
        readSamples<float>(lines, left, right, gain, input, sumL, sumR, i);
    combRecurrence(input, n, damp, fb);
    for (i = 0; i + 4 <= n; i += 4)
        writeSamples<Four>(lines, left, right, sumL, sumR, dry, wet1, wet2, i);
    for (; i < n; ++i)
        writeSamples<float>(lines, left, right, sumL, sumR, dry, wet1, wet2, i);

    for (Channel& ch : channels)
    {
        for (Line& line : ch.combs)
            line.index = line.index + n >= line.size ? 0 : line.index + n;
        for (Line& line : ch.allPasses)
            line.index = line.index + n >= line.size ? 0 : line.index + n;
    }
}

void Reverb::processStereo(float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        // Returns 0 while smoothing, which forces the step path. After a wrap, the stretch before
        // the next wrap can be long enough for run again.
        const int n = smoothing() ? 0 : std::min(samplesBeforeAWrap(), numSamples - i);
        if (n >= minRun)
        {
            run(left + i, right + i, n);
            i += n;
            continue;
        }
        // While a parameter glides, and up to a line's wrap, sample by sample.
        const float damp = damping.getNextValue();
        const float fb = feedback.getNextValue();
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        step(left[i], right[i], damp, fb, dry, wet1, wet2);
        ++i;
    }
}

} // namespace morvek
