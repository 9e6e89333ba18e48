/*
 * Compares EffectsChain with formulas written out by hand and with measured behaviour.
 * ReferenceChannel recomputes the tube, overdrive, fuzz and both DC blockers one sample at a time,
 * and referenceLimit recomputes the limiter, so the chain's output can be checked sample by
 * sample. runEffects drives a Rig as the engine does: it calls process on each block, then
 * publishBlock on the readout with the left output and the returned tube peak. Further tests cover
 * delay timing and alternating echoes, feedback bounds, reverb freezing, master gain smoothing,
 * the limiter curve and its bitwise use, meter values read from another thread, and one full
 * SynthEngine run.
 */
#include "engine/SynthEngine.h"
#include "engine/dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace morvek;

namespace
{
constexpr double rate = 48000.0;
// Default block size for runEffects; the engine test also prepares SynthEngine with it.
constexpr int maxBlock = 512;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct Signal
{
    std::vector<float> l, r;
};

Signal silence(int n)
{
    return {std::vector<float>((size_t)n), std::vector<float>((size_t)n)};
}

// Two linear congruential steps per sample, one for each channel, so a given seed always yields
// the same pair of streams; the top 24 bits map to [-1, 1) before scaling by amplitude.
Signal noise(int n, float amplitude, uint32_t seed)
{
    Signal s = silence(n);
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        s.l[(size_t)i] = amplitude * ((float)(seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.r[(size_t)i] = amplitude * ((float)(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Two different tones with offsets, so both channels and the DC blockers work.
Signal tones(int n)
{
    Signal s = silence(n);
    for (int i = 0; i < n; ++i)
    {
        const float t = (float)i / (float)rate;
        // Left is 110 Hz at 0.9 with a +0.1 offset, right is 165 Hz at 0.6 with a -0.2 offset.
        s.l[(size_t)i] = 0.9f * std::sin(twoPi * 110.0f * t) + 0.1f;
        s.r[(size_t)i] = 0.6f * std::sin(twoPi * 165.0f * t) - 0.2f;
    }
    return s;
}

// Settings with every effect off and a plain tube, for tests that switch on
// only what they look at.
SynthParams quiet()
{
    SynthParams p;
    p.tubeDrive = 0.0f;
    p.tubeWarmth = 0.0f;
    return p;
}

// The chain and the readout it feeds, joined as the engine joins them after
// the voices.
struct Rig
{
    EffectsChain chain;
    EngineReadout readout;
};

// Feeds the input through the chain in blocks, as the engine does with the
// voices' mix, and returns what the output buffer received.
Signal runEffects(Rig& rig, const SynthParams& p, const Signal& in, int channels = 2,
                  const Transport& transport = {}, int block = maxBlock)
{
    const int n = (int)in.l.size();
    Signal out = silence(n);
    juce::AudioBuffer<float> buffer(channels, block);
    std::vector<float> mixL((size_t)block), mixR((size_t)block);
    for (int pos = 0; pos < n; pos += block)
    {
        const int len = std::min(block, n - pos);
        std::copy_n(in.l.begin() + pos, len, mixL.begin());
        std::copy_n(in.r.begin() + pos, len, mixR.begin());
        buffer.clear();
        float* left = buffer.getWritePointer(0);
        // For mono output the right output pointer aliases mixR, as process is called with stereo
        // false.
        float* right = channels > 1 ? buffer.getWritePointer(1) : mixR.data();
        const float tubePeak =
            rig.chain.process(mixL.data(), mixR.data(), left, right, channels > 1, len, p, transport);
        // The readout gets only the left output, after process has written it, together with this
        // block's tube peak and the drive.
        rig.readout.publishBlock(left, len, tubePeak, p.tubeDrive);
        std::copy_n(buffer.getReadPointer(0), len, out.l.begin() + pos);
        // With one channel, out.r stays all zeros.
        if (channels > 1)
            std::copy_n(buffer.getReadPointer(1), len, out.r.begin() + pos);
    }
    return out;
}

float peak(const std::vector<float>& v, int from, int to)
{
    float m = 0.0f;
    // The window is clipped to the vector, and an empty window gives 0.
    for (int i = std::max(from, 0); i < std::min(to, (int)v.size()); ++i)
        m = std::max(m, std::abs(v[(size_t)i]));
    return m;
}

int argPeak(const std::vector<float>& v, int from, int to)
{
    // Ties keep the earliest index; the range is not clipped, so callers must keep it inside v.
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs(v[(size_t)i]) > std::abs(v[(size_t)best]))
            best = i;
    return best;
}

float rms(const std::vector<float>& v, int from, int to)
{
    // Sums in double; to must exceed from, or the division is by zero.
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double)v[(size_t)i] * v[(size_t)i];
    return (float)std::sqrt(sum / (to - from));
}

// One channel of the chain without delay and reverb, written straight from the
// formulas, with a master gain that starts settled.
struct ReferenceChannel
{
    // Input and output memories of the two DC blockers plus the overdrive's smoothed value; each
    // channel needs its own instance.
    float dc1In = 0.0f, dc1Out = 0.0f, od = 0.0f, dc2In = 0.0f, dc2Out = 0.0f;

    float tube(float x, const SynthParams& p)
    {
        const float w = p.tubeWarmth;
        const float drive = p.tubeDrive;
        const float b1 = 0.3f * w;
        const float b2 = 0.12f * w;
        // b1 is added before the clip and softClip(b1) taken off after it, while b2 is taken off
        // before the second clip and added back after, so each offset comes with its counterpart
        // and zero input can stay zero, as the silence test requires.
        float a = softClip(x * (1.0f + 5.5f * drive) + b1) - softClip(b1);
        a = a * (1.0f + 1.3f * w) - b2;
        const float z = softClip(a) + softClip(b2);
        // One-pole DC blocker, y = x - previous x + 0.9955 · previous y, so a step decays by 0.45
        // % per sample.
        const float y = (z - dc1In) + 0.9955f * dc1Out;
        dc1In = z;
        dc1Out = y;
        // Higher drive lowers the output: drive 1 divides by 1.35, giving about 0.741.
        return y * (1.0f / (1.0f + 0.35f * drive));
    }

    // Tube, overdrive and fuzz, before the second DC blocker.
    float distort(float x, const SynthParams& p)
    {
        float r = tube(x, p);
        if (p.odOn)
        {
            // A one-pole smoother pulls od toward the clipped, driven input at a rate set by tone:
            // odTone 0.3 gives 0.04 + 0.75 · 0.09 = 0.1075 per sample, and 1.0 gives 0.79.
            od = od + (0.85f * softClip(r * (1.0f + 14.0f * p.odDrive)) - od) *
                          (0.04f + 0.75f * (p.odTone * p.odTone));
            r = od;
        }
        if (p.fuzzOn)
        {
            // The 0.35 bias and the unequal limits 0.85 and -0.7 clip the two half-waves
            // differently, which leaves the offset that the second blocker must remove.
            float f = (softClip(r * (1.0f + 28.0f * p.fuzzGain) + 0.35f) - softClip(0.35f)) * 1.15f;
            f = std::min(f, 0.85f);
            f = std::max(f, -0.7f);
            // fuzzLevel 0.8 scales by 0.35 + 0.72 = 1.07.
            r = f * (0.35f + 0.9f * p.fuzzLevel);
        }
        return r;
    }

    float chain(float x, const SynthParams& p)
    {
        const float r = distort(x, p);
        // The second blocker runs, and its state changes, only when overdrive or fuzz is on.
        if (!p.odOn && !p.fuzzOn)
            return r;
        const float y = (r - dc2In) + 0.9955f * dc2Out;
        dc2In = r;
        dc2Out = y;
        return y;
    }
};

float referenceLimit(float y)
{
    // Up to ±0.7 the sample passes unchanged; beyond that, 0.3 · tanh adds at most 0.3, so the
    // magnitude stays at or below 1. For example, y = 1 gives 0.7 + 0.3 · tanh(1) ≈ 0.9285.
    if (y > 0.7f)
        return 0.7f + 0.3f * std::tanh((y - 0.7f) / 0.3f);
    if (y < -0.7f)
        return -(0.7f + 0.3f * std::tanh((-y - 0.7f) / 0.3f));
    return y;
}

int countMismatches(const std::vector<float>& a, const std::vector<float>& b)
{
    // The tolerance is 1e-6 relative, or absolute below magnitude 1; it is written as
    // not-less-or-equal so a NaN counts as a mismatch. b must be at least as long as a.
    int bad = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= 1e-6f * std::max(1.0f, std::abs(b[i]))))
            ++bad;
    return bad;
}

// A new chain for every case: prepare keeps some filter states on purpose.
std::unique_ptr<Rig> preparedRig()
{
    auto rig = std::make_unique<Rig>();
    rig->chain.prepare(rate);
    return rig;
}

// Energy of an echo that the fractional read may split over neighbours.
float echoAt(const std::vector<float>& v, int at, int spread)
{
    // Covers 2 · spread + 1 samples with no bounds check.
    float sum = 0.0f;
    for (int i = at - spread; i <= at + spread; ++i)
        sum += std::abs(v[(size_t)i]);
    return sum;
}
} // namespace

TEST(Effects, SilenceStaysExactlySilentThroughTheTubeAtAnyWarmth)
{
    // Twelve warmth and drive pairs, each checked on both channels.
    for (const float warmth : {0.0f, 0.3f, 0.5f, 1.0f})
        for (const float drive : {0.0f, 0.45f, 1.0f})
        {
            SynthParams p = quiet();
            p.tubeWarmth = warmth;
            p.tubeDrive = drive;
            const Signal out = runEffects(*preparedRig(), p, silence(2048));
            EXPECT_EQ(peak(out.l, 0, 2048), 0.0f) << "warmth " << warmth << " drive " << drive;
            EXPECT_EQ(peak(out.r, 0, 2048), 0.0f) << "warmth " << warmth << " drive " << drive;
        }
}

TEST(Effects, ChainMatchesItsFormulasWithoutDelayAndReverb)
{
    struct Case
    {
        const char* what;
        float warmth, drive;
        bool od, fuzz;
        float masterVol;
    };
    const Case cases[] = {
        {"all off: two soft clips, the blocker and a gain of 0.98", 0.0f, 0.0f, false, false, 0.7f},
        {"default tube", 0.5f, 0.45f, false, false, 0.7f},
        {"overdrive", 0.5f, 0.45f, true, false, 0.5f},
        {"fuzz", 0.2f, 0.8f, false, true, 0.7f},
        {"overdrive into fuzz, everything up", 1.0f, 1.0f, true, true, 1.0f},
    };
    const Signal in = tones(4096);
    for (const auto& c : cases)
    {
        SynthParams p = quiet();
        p.tubeWarmth = c.warmth;
        p.tubeDrive = c.drive;
        p.odOn = c.od;
        p.fuzzOn = c.fuzz;
        p.odDrive = 0.7f;
        p.odTone = 0.3f;
        p.fuzzGain = 0.6f;
        p.fuzzLevel = 0.8f;
        p.masterVol = c.masterVol;
        const Signal out = runEffects(*preparedRig(), p, in);

        ReferenceChannel refL, refR;
        // The master gain starts at its target of 1.4 · masterVol, so 0.7 gives the 0.98 named in
        // the first case.
        const float gain = 1.4f * c.masterVol;
        Signal expected = silence(4096);
        for (size_t i = 0; i < 4096; ++i)
        {
            // With delay and reverb off, the expected path is the reference chain, then the gain,
            // then the limiter.
            expected.l[i] = referenceLimit(gain * refL.chain(in.l[i], p));
            expected.r[i] = referenceLimit(gain * refR.chain(in.r[i], p));
        }
        EXPECT_EQ(countMismatches(out.l, expected.l), 0) << c.what;
        EXPECT_EQ(countMismatches(out.r, expected.r), 0) << c.what;
    }
}

TEST(Effects, DcBlockersRemoveOffsets)
{
    // An offset into the tube fades out through the first blocker.
    SynthParams p = quiet();
    Signal in = silence(48000);
    std::fill(in.l.begin(), in.l.end(), 0.3f);
    std::fill(in.r.begin(), in.r.end(), -0.3f);
    Signal out = runEffects(*preparedRig(), p, in);
    EXPECT_GT(peak(out.l, 0, 1), 0.2f);
    // 0.9955^47000 is about e^-212, so the blocked step has long faded.
    EXPECT_LT(peak(out.l, 47000, 48000), 1e-5f);
    EXPECT_LT(peak(out.r, 47000, 48000), 1e-5f);

    // The fuzz clips unevenly and makes an offset of its own after the first
    // blocker; the second one takes it out. The window holds whole cycles.
    p.fuzzOn = true;
    p.fuzzGain = 1.0f;
    p.fuzzLevel = 1.0f;
    // 100 Hz at 48 kHz has a period of 480 samples; the window from 38400 to 48000 is 9600
    // samples, twenty whole cycles.
    for (int i = 0; i < 48000; ++i)
        in.l[(size_t)i] = in.r[(size_t)i] = 0.8f * std::sin(twoPi * 100.0f * (float)i / (float)rate);
    out = runEffects(*preparedRig(), p, in);
    ReferenceChannel ref;
    double fuzzMean = 0.0, outMean = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        // The reference runs over every sample to keep its state in step, but only the last 9600
        // samples enter the means.
        const float fuzzed = ref.distort(in.l[(size_t)i], p);
        if (i >= 38400)
        {
            fuzzMean += fuzzed / 9600.0;
            outMean += out.l[(size_t)i] / 9600.0;
        }
    }
    // Before the second blocker the fuzz carries a mean above 0.02; after it, the output mean is
    // below 0.001.
    EXPECT_GT(std::abs(fuzzMean), 0.02);
    EXPECT_LT(std::abs(outMean), 1e-3);
}

TEST(DelayTarget, FollowsSyncAndTempo)
{
    struct Case
    {
        const char* what;
        int sync;
        bool arpSync, hasBpm, playing;
        double hostBpm;
        float arpBpm, dlyTime, expected;
    };
    // A quarter at 120 BPM is 60 / 120 = 0.5 s, an eighth 0.25 s, a dotted eighth 0.375 s and a
    // sixteenth 0.125 s. The host tempo counts only when arpSync is on and the host reports one,
    // playing or not; otherwise arpBpm rules. Results clamp to [0.01, 2.4], so a quarter at 20
    // BPM, which would be 3 s, gives 2.4.
    const Case cases[] = {
        {"free", 0, false, false, false, 120.0, 120.0f, 0.33f, 0.33f},
        {"1/8 at 120", 1, false, false, false, 120.0, 120.0f, 0.33f, 0.25f},
        {"1/8D at 120", 2, false, false, false, 120.0, 120.0f, 0.33f, 0.375f},
        {"1/4 at 120", 3, false, false, false, 120.0, 120.0f, 0.33f, 0.5f},
        {"1/16 at 120", 4, false, false, false, 120.0, 120.0f, 0.33f, 0.125f},
        {"unknown sync plays free", 7, false, false, false, 120.0, 120.0f, 0.8f, 0.8f},
        {"host at 90, playing", 3, true, true, true, 90.0, 120.0f, 0.33f, 60.0f / 90.0f},
        {"host at 90, stopped", 3, true, true, false, 90.0, 120.0f, 0.33f, 60.0f / 90.0f},
        {"sync on, host without tempo", 3, true, false, true, 90.0, 120.0f, 0.33f, 0.5f},
        {"sync off ignores the host", 3, false, true, true, 90.0, 120.0f, 0.33f, 0.5f},
        {"longest", 0, false, false, false, 120.0, 120.0f, 5.0f, 2.4f},
        {"1/4 at 20 clamps", 3, false, false, false, 120.0, 20.0f, 0.33f, 2.4f},
        {"shortest", 0, false, false, false, 120.0, 120.0f, 0.0f, 0.01f},
    };
    for (const auto& c : cases)
    {
        SynthParams p;
        p.dlySync = static_cast<DelaySync>(c.sync);
        p.arpSync = c.arpSync;
        p.arpBpm = c.arpBpm;
        p.dlyTime = c.dlyTime;
        Transport t;
        t.hasBpm = c.hasBpm;
        t.playing = c.playing;
        t.bpm = c.hostBpm;
        EXPECT_FLOAT_EQ(EffectsChain::delayTargetSeconds(p, t), c.expected) << c.what;
    }
}

TEST(Effects, EchoReturnsOnTheSameSideAfterTheDelayTimeThenAlternates)
{
    struct Case
    {
        const char* what;
        bool hostAt90;
        int sync;
        int echoSamples;
    };
    // echoSamples is the delay time at 48 kHz: 0.5 s gives 24000, 0.375 s gives 18000 and 60/90 s
    // gives 32000.
    const Case cases[] = {
        {"1/4 at 120", false, 3, 24000},
        {"1/8D at 120", false, 2, 18000},
        {"1/4 with the host at 90", true, 3, 32000},
    };
    for (const auto& c : cases)
    {
        SynthParams p = quiet();
        p.dlyOn = true;
        p.dlySync = static_cast<DelaySync>(c.sync);
        p.arpSync = c.hostAt90;
        p.arpBpm = 120.0f;
        p.dlyFb = 0.6f;
        p.dlyMix = 1.0f;
        Transport t;
        t.hasBpm = c.hostAt90;
        t.bpm = 90.0;
        const int T = c.echoSamples;

        // Let the time glide onto its target and start the wobble so that it
        // passes zero at the first echo.
        auto rig = preparedRig();
        runEffects(*rig, p, silence(48000), 2, t);
        EffectsChain::DelayTap tap = rig->chain.delayTap();
        // The wobble advances 0.45 cycles per second, so over T samples it moves 0.45 · T / rate
        // of a cycle. For T = 24000 that is 0.225, and a starting phase of 0.775 reaches 1, a zero
        // crossing, exactly at the first echo.
        tap.phase = 1.0f - std::fmod(0.45f * (float)T / (float)rate, 1.0f);
        rig->chain.setDelayTap(tap);

        Signal in = silence(3 * T + 2000);
        // A single impulse on the left at sample 0.
        in.l[0] = 0.5f;
        const Signal out = runEffects(*rig, p, in, 2, t);
        const float direct = peak(out.l, 0, 1);
        ASSERT_GT(direct, 0.3f) << c.what;

        // The single-precision glide stops within 50 us of its target.
        EXPECT_NEAR(argPeak(out.l, 1000, T + 1000), T, 3) << c.what;
        EXPECT_GT(echoAt(out.l, T, 4), 0.9f * direct) << c.what;
        // The first echo stays on the left, the second crosses to the right and the third returns
        // left; each check looks for the echo on one side and near silence on the other.
        EXPECT_LT(peak(out.r, 0, 2 * T - 100), 1e-6f)
            << c.what << ": nothing on the right before the second echo";
        // The wobble of +-0.5 ms moves each later echo by up to 24 samples.
        EXPECT_GT(echoAt(out.r, 2 * T, 60), 0.1f * direct) << c.what;
        EXPECT_LT(peak(out.l, 2 * T - 60, 2 * T + 60), 0.01f * direct) << c.what;
        EXPECT_GT(echoAt(out.l, 3 * T, 60), 0.03f * direct) << c.what;
        EXPECT_LT(peak(out.r, 3 * T - 60, 3 * T + 60), 0.01f * direct) << c.what;
    }
}

TEST(Effects, HighestFeedbackNeverRunsAway)
{
    SynthParams p = quiet();
    p.tubeDrive = 1.0f;
    p.dlyOn = true;
    p.dlyTime = 0.05f;
    // Noise at amplitude 4 through full drive with 0.92 feedback pushes the loop as hard as these
    // settings allow.
    p.dlyFb = 0.92f;
    p.dlyMix = 1.0f;
    auto rig = preparedRig();
    runEffects(*rig, p, noise(48000, 4.0f, 7));
    // Four seconds of silence let the tail ring out.
    const Signal after = runEffects(*rig, p, silence(4 * 48000));

    float lineMax = 0.0f;
    const EffectsChain::DelayLines lines = rig->chain.delayLines();
    for (int i = 0; i < lines.length; ++i)
        lineMax = std::max({lineMax, std::abs(lines.l[i]), std::abs(lines.r[i])});
    EXPECT_LE(lineMax, 1.0f);
    EXPECT_LE(peak(after.l, 0, 4 * 48000), 1.0f);
    // The tail must fall from its level in the first half second to under half that level in the
    // last half second.
    const float early = rms(after.l, 0, 24000);
    const float late = rms(after.l, 4 * 48000 - 24000, 4 * 48000);
    EXPECT_GT(early, 0.01f);
    EXPECT_LT(late, 0.5f * early);
}

TEST(Effects, DelaySwitchedOffAndOnBringsBackNoOldEcho)
{
    // Three seconds of noise fill both lines, which are 2.6 s long.
    SynthParams p = quiet();
    p.dlyOn = true;
    p.dlyTime = 0.5f;
    p.dlyFb = 0.6f;
    p.dlyMix = 1.0f;
    auto rig = preparedRig();
    runEffects(*rig, p, noise(3 * 48000, 0.5f, 9));

    p.dlyOn = false;
    const Signal off = runEffects(*rig, p, silence(48000));
    // Past the first blocker's fade of the noise, nothing is left.
    EXPECT_LT(peak(off.l, 4800, 48000), 1e-6f) << "the tail stops at once";
    EXPECT_LT(peak(off.r, 4800, 48000), 1e-6f) << "the tail stops at once";

    p.dlyOn = true;
    // With a 0.5 s time, any old noise still heard in the lines would come back within this
    // two-second silence.
    const Signal on = runEffects(*rig, p, silence(96000));
    EXPECT_LT(peak(on.l, 0, 96000), 1e-6f);
    EXPECT_LT(peak(on.r, 0, 96000), 1e-6f);
}

TEST(Effects, ReadPositionRoundingToTheLineLengthWrapsToItsStart)
{
    // Write index 24000, 0.5 s at 48 kHz and the wobble just past zero put the
    // tap a hair behind the write index: -0.002 plus the length rounds to the
    // length itself in single precision.
    auto rig = preparedRig();
    const EffectsChain::DelayLines lines = rig->chain.delayLines();
    const int len = lines.length;
    // 0.5 s is 24000 samples. One wobble step past zero adds about 0.0014 samples, which single
    // precision rounds to 24000.00195, one float step above 24000.
    const float distance =
        0.5f * (float)rate + std::sin(twoPi * (0.45f / (float)rate)) * 0.0005f * (float)rate;
    ASSERT_EQ((24000.0f - distance) + (float)len, (float)len) << "the case must land on the length";

    SynthParams p = quiet();
    p.dlyOn = true;
    p.dlyTime = 0.5f;
    p.dlyFb = 0.0f;
    p.dlyMix = 1.0f;
    p.masterVol = 0.5f;
    // Setting the tap directly skips the glide, so the first sample reads at the distance computed
    // above.
    rig->chain.setDelayTap({24000, 0.5f, 0.0f});
    lines.l[0] = 0.25f;
    lines.r[0] = -0.125f;
    lines.l[1] = lines.r[1] = 0.5f; // not reached: the tap sits on sample 0 exactly

    const Signal out = runEffects(*rig, p, silence(1));
    // dlyMix 1 makes the output the tap alone, scaled by the master gain 1.4 · 0.5 = 0.7; 0.175 is
    // under the knee, so the limiter passes it unchanged.
    EXPECT_FLOAT_EQ(out.l[0], 0.7f * 0.25f);
    EXPECT_FLOAT_EQ(out.r[0], 0.7f * -0.125f);
}

TEST(Effects, ReverbOffCutsTheTailAndFreezesItOnResumes)
{
    SynthParams p = quiet();
    p.revOn = true;
    p.revSize = 0.9f;
    p.revMix = 1.0f;
    Signal in = noise(4800, 0.5f, 3);
    in.l.resize(9600);
    in.r.resize(9600);

    // Two rigs fed the same input hold the same reverb state.
    auto running = preparedRig();
    auto paused = preparedRig();
    runEffects(*running, p, in);
    runEffects(*paused, p, in);

    const Signal reference = runEffects(*running, p, silence(4800));
    ASSERT_GT(peak(reference.l, 0, 4800), 0.01f) << "the tail sounds";

    p.revOn = false;
    // The paused rig spends 9600 samples with the reverb off, twice the length of the reference
    // tail.
    const Signal cut = runEffects(*paused, p, silence(9600));
    EXPECT_LT(peak(cut.l, 0, 9600), 1e-6f);
    EXPECT_LT(peak(cut.r, 0, 9600), 1e-6f);

    p.revOn = true;
    const Signal resumed = runEffects(*paused, p, silence(4800));
    // Resuming must replay exactly what the running rig played, so the tail was held while the
    // reverb was off, neither advanced nor cleared.
    EXPECT_EQ(countMismatches(resumed.l, reference.l), 0);
    EXPECT_EQ(countMismatches(resumed.r, reference.r), 0);
}

TEST(Effects, MasterGainStartsAtItsTargetAndSettlesAfterAJump)
{
    auto rig = preparedRig();
    SynthParams p = quiet();
    p.masterVol = 0.7f;
    runEffects(*rig, p, silence(1));
    // 1.4 · 0.7 = 0.98 on the very first sample.
    EXPECT_EQ(rig->chain.masterGain(), 1.4f * 0.7f) << "no fade-in";

    p.masterVol = 0.2f;
    const float target = 1.4f * 0.2f;
    const float start = rig->chain.masterGain();
    runEffects(*rig, p, silence(1));
    // One-pole step: 0.98 + (0.28 - 0.98) · 0.01 = 0.973.
    EXPECT_EQ(rig->chain.masterGain(), start + (target - start) * 0.01f) << "one per cent per sample";

    runEffects(*rig, p, silence(1000)); // about 21 ms
    // After 1001 steps the gap is 0.7 · 0.99^1001, about 3e-5.
    EXPECT_NEAR(rig->chain.masterGain(), target, 1e-4f);

    rig->chain.prepare(rate);
    // The first check shows that a chain after prepare starts straight at its target, and prepare
    // leaves a negative gain.
    EXPECT_LT(rig->chain.masterGain(), 0.0f) << "prepare unsets it";
}

TEST(Limiter, PassesUpToTheKneeAndBendsTowardOne)
{
    const float bent = 0.7f + 0.3f * std::tanh(1.0f);
    struct Case
    {
        float in, out;
    };
    // Huge and infinite inputs saturate tanh to exactly 1.0 in float.
    const Case cases[] = {{0.0f, 0.0f},   {0.5f, 0.5f},  {0.7f, 0.7f},    {-0.7f, -0.7f},  {1.0f, bent},
                          {-1.0f, -bent}, {1e30f, 1.0f}, {-1e30f, -1.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EffectsChain::limitSample(c.in), c.out) << c.in;
    EXPECT_NEAR(bent, 0.9285f, 1e-4f);

    float previous = EffectsChain::limitSample(0.0f);
    // About 1060 points from 0.001 to 40, each 1 % above the last; at every point the curve must
    // not fall, must not exceed 1 and must be odd to the bit.
    for (float y = 0.001f; y < 40.0f; y *= 1.01f)
    {
        const float out = EffectsChain::limitSample(y);
        ASSERT_GE(out, previous) << y;
        ASSERT_LE(out, 1.0f) << y;
        ASSERT_EQ(EffectsChain::limitSample(-y), -out) << y;
        previous = out;
    }
}

// The master stage limits samples several at a time; every sample still gets
// limitSample's bits, in blocks whose lengths leave stretches of every size,
// on levels across the knee, tube at rest so that its formula stands in.
TEST(Limiter, MasterStageGivesEachSampleTheLimitersBits)
{
    SynthParams p = quiet();
    p.masterVol = 1.0f;
    const float gain = 1.4f;
    // Blocks of 512, 37, 8 and 3 split 2048 samples differently; 37, for instance, leaves a final
    // block of 13.
    for (const int block : {512, 37, 8, 3})
    {
        const Signal in = noise(2048, 1.2f, 5);
        const Signal out = runEffects(*preparedRig(), p, in, 2, {}, block);
        ReferenceChannel refL, refR;
        int bad = 0, pastKnee = 0;
        for (size_t i = 0; i < 2048; ++i)
        {
            // With overdrive, fuzz, delay and reverb off, only the tube comes before the limiter,
            // so its formula gives the limiter's exact input.
            const float yL = gain * refL.tube(in.l[i], p), yR = gain * refR.tube(in.r[i], p);
            pastKnee += std::abs(yL) > 0.7f;
            const float expected[2] = {EffectsChain::limitSample(yL), EffectsChain::limitSample(yR)};
            // memcmp demands identical bits, which is stricter than float equality.
            bad += std::memcmp(&out.l[i], &expected[0], sizeof(float)) != 0;
            bad += std::memcmp(&out.r[i], &expected[1], sizeof(float)) != 0;
        }
        EXPECT_EQ(bad, 0) << "block " << block;
        // More than 500 left samples past 0.7 make sure the bend is exercised, not only the linear
        // part.
        EXPECT_GT(pastKnee, 500) << "block " << block;
    }
}

TEST(Limiter, NoOutputAboveOneWhateverTheSettings)
{
    Signal square = silence(2048);
    // A square wave that switches between ±1e6 every 64 samples.
    for (int i = 0; i < 2048; ++i)
        square.l[(size_t)i] = square.r[(size_t)i] = (i / 64) % 2 == 0 ? 1e6f : -1e6f;
    Signal huge = silence(2048);
    std::fill(huge.l.begin(), huge.l.end(), 1e30f);
    std::fill(huge.r.begin(), huge.r.end(), -1e30f);
    const Signal inputs[] = {noise(2048, 20.0f, 11), square, huge};

    // Each of six bits toggles one stage or tube setting, 64 combinations in all.
    for (int mask = 0; mask < 64; ++mask)
    {
        SynthParams p;
        p.tubeDrive = (mask & 1) ? 1.0f : 0.0f;
        p.tubeWarmth = (mask & 2) ? 1.0f : 0.0f;
        p.odOn = (mask & 4) != 0;
        p.odDrive = p.odTone = 1.0f;
        p.fuzzOn = (mask & 8) != 0;
        p.fuzzGain = p.fuzzLevel = 1.0f;
        p.dlyOn = (mask & 16) != 0;
        p.dlyFb = 0.92f;
        p.dlyMix = 1.0f;
        p.dlyTime = 0.01f;
        p.revOn = (mask & 32) != 0;
        p.revSize = p.revMix = 1.0f;
        p.masterVol = 1.0f;
        auto rig = preparedRig();
        // The three inputs run back to back on one rig, so each starts from the state the previous
        // one left.
        for (const auto& in : inputs)
        {
            const Signal out = runEffects(*rig, p, in);
            ASSERT_LE(peak(out.l, 0, 2048), 1.0f) << "settings " << mask;
            ASSERT_LE(peak(out.r, 0, 2048), 1.0f) << "settings " << mask;
        }
    }
}

TEST(Limiter, LoudChordsThroughTheWholeEngineStayWithinOne)
{
    SynthParams p;
    p.osc1Level = p.osc2Level = p.osc3Level = p.subLevel = p.noiseLevel = 1.0f;
    p.uniDetune = 1.0f;
    p.filterDrive = 1.0f;
    p.resonance = 1.0f;
    p.cutoff = 800.0f;
    p.tubeDrive = p.tubeWarmth = 1.0f;
    p.odOn = p.fuzzOn = p.dlyOn = p.revOn = true;
    p.odDrive = p.fuzzGain = p.fuzzLevel = 1.0f;
    p.dlyFb = 0.92f;
    p.dlyMix = p.revMix = p.revSize = 1.0f;
    p.masterVol = 1.0f;
    juce::MidiBuffer midi;
    // Eight notes at full velocity, sent only in the first block.
    for (const int note : {36, 40, 43, 48, 52, 55, 60, 64})
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)127), 0);
    const Transport transport;
    const LivePatterns pattern;
    auto engine = std::make_unique<SynthEngine>();
    engine->prepare(rate, maxBlock);
    juce::AudioBuffer<float> buffer(2, maxBlock);
    float loudest = 0.0f;
    // 100 blocks of 512 samples, just over a second, while the delay and reverb tails build up.
    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        engine->process(buffer, block == 0 ? midi : juce::MidiBuffer{}, p, transport, pattern);
        loudest =
            std::max({loudest, buffer.getMagnitude(0, 0, maxBlock), buffer.getMagnitude(1, 0, maxBlock)});
    }
    EXPECT_GT(loudest, 0.5f) << "the chord sounds";
    EXPECT_LE(loudest, 1.0f);
}

TEST(Effects, PublishesTubeHeatOutLevelAndTheScopeRing)
{
    auto rig = preparedRig();
    SynthParams p = quiet();
    p.tubeDrive = 0.6f;
    p.tubeWarmth = 0.4f;
    const Signal in = tones(700);
    const Signal out = runEffects(*rig, p, in, 2, {}, 700);

    ReferenceChannel ref;
    float tubePeak = 0.0f;
    for (float x : in.l)
        tubePeak = std::max(tubePeak, std::abs(ref.tube(x, p)));
    // The expected heat is 0.85 of the warmth plus 0.15 of min(1, (0.35 + 0.65 · drive) · tube
    // peak); drive 0.6 gives the factor 0.74.
    EXPECT_FLOAT_EQ(rig->readout.tubeHeat.load(),
                    0.85f * 0.4f + 0.15f * std::min(1.0f, (0.35f + 0.65f * 0.6f) * tubePeak));
    const float level = peak(out.l, 0, 700);
    EXPECT_EQ(rig->readout.outLevel.load(), level);

    // The ring holds the last 512 left outputs; the index names the next slot.
    ASSERT_EQ(rig->readout.scopeWrite.load(), 700 % 512);
    // 700 samples into a 512-slot ring leave the next slot at 188. Walking back from the newest
    // sample, slot (699 - k) % 512 must hold output 699 - k.
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(rig->readout.scope[(size_t)((700 - 1 - k) % 512)].load(), out.l[(size_t)(699 - k)]) << k;

    // A quiet block: the heat follows the new peak by 15 %, the level falls by 8 %.
    const float heat = rig->readout.tubeHeat.load();
    const Signal quietOut = runEffects(*rig, p, silence(64));
    float fadePeak = 0.0f;
    // The reference keeps taking zeros so that it stays in step with the chain's tube state.
    for (int i = 0; i < 64; ++i)
        fadePeak = std::max(fadePeak, std::abs(ref.tube(0.0f, p)));
    EXPECT_FLOAT_EQ(rig->readout.tubeHeat.load(), 0.85f * heat + 0.15f * (0.35f + 0.65f * 0.6f) * fadePeak);
    ASSERT_LT(peak(quietOut.l, 0, 64), 0.92f * level);
    // The new peak lies below 0.92 of the old level, so the level only decays.
    EXPECT_FLOAT_EQ(rig->readout.outLevel.load(), 0.92f * level);
    EXPECT_EQ(rig->readout.scopeWrite.load(), (700 + 64) % 512);

    // A mono output still feeds the ring and the meter from the left channel.
    const Signal mono = runEffects(*rig, p, in, 1, {}, 700);
    // (764 + 700) % 512 = 440.
    EXPECT_EQ(rig->readout.scopeWrite.load(), (764 + 700) % 512);
    EXPECT_EQ(rig->readout.scope[(size_t)((764 + 699) % 512)].load(), mono.l[699]);
    // The level is the larger of the old level decayed twice and the new block's peak.
    EXPECT_EQ(rig->readout.outLevel.load(), std::max(0.92f * 0.92f * level, peak(mono.l, 0, 700)));
}

TEST(Effects, PublishedValuesReadSafelyFromAnotherThread)
{
    // The readout's float and int32 atomics must be lock-free on this platform, or the test does
    // not compile.
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<int32_t>::is_always_lock_free);

    SynthParams p = quiet();
    p.dlyOn = p.revOn = true;
    const Signal in = noise(maxBlock, 2.0f, 5);
    auto rig = preparedRig();
    std::atomic<bool> done{false};
    int badReads = 0;
    std::thread display(
        [&]
        {
            while (!done.load())
            {
                const int w = rig->readout.scopeWrite.load(std::memory_order_acquire);
                // The loop counts index values outside the ring and any value above 1; the negated
                // comparisons also count NaN.
                badReads += w < 0 || w >= EngineReadout::scopeSize;
                for (const auto& s : rig->readout.scope)
                    badReads += !(std::abs(s.load(std::memory_order_relaxed)) <= 1.0f);
                badReads += !(rig->readout.outLevel.load() <= 1.0f) + !(rig->readout.tubeHeat.load() <= 1.0f);
            }
        });
    for (int block = 0; block < 200; ++block)
        runEffects(*rig, p, in);
    // badReads is written only by the display thread and read here only after join.
    done = true;
    display.join();
    EXPECT_EQ(badReads, 0);
}

TEST(Effects, MonoOutputGetsTheLeftChainOnlyAndSkipsTheReverb)
{
    SynthParams p;
    p.odOn = p.dlyOn = true;
    p.revOn = true;
    const Signal in = tones(4096);
    // A mono run with the reverb on must equal the left channel of a stereo run with the reverb
    // off.
    const Signal mono = runEffects(*preparedRig(), p, in, 1);

    p.revOn = false;
    const Signal withoutReverb = runEffects(*preparedRig(), p, in, 2);
    EXPECT_EQ(countMismatches(mono.l, withoutReverb.l), 0);
}
