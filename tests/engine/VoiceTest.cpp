/*
 * Drives a single Voice and voiceCoefs directly, without SynthEngine, and measures the output. Rig
 * holds the parameters, a context pointing at them, one voice and a noise seed. start puts the
 * voice in Attack at a note, and release moves both envelopes to Release. render refreshes the
 * envelope coefficients from the parameters, then renders in chunks into growing left and right
 * buffers. pitchOf, amplitudeAt and cents read pitch and level from those buffers, and lcg replays
 * the noise generator so a seed can be turned into a count of draws.
 */
#include "engine/voice/Voice.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace morvek;

namespace
{
constexpr double pi = 3.14159265358979323846;

// One voice driven directly, the way the engine drives it: a context per
// sub-block of at most 16 samples.
struct Rig
{
    SynthParams params;
    VoiceCtx ctx;
    Voice voice;
    unsigned seed = 1;
    std::vector<float> left, right;

    // ctx.params points at this Rig's own params, so a copied or moved Rig keeps pointing at the
    // source's params until re-pointed. Cutoff and resonance are copied into ctx once, here; later
    // changes to params.cutoff or params.resonance do not reach ctx.
    explicit Rig(float fs = 48000.0f)
    {
        ctx.params = &params;
        ctx.sampleRate = fs;
        ctx.cutoffHz = params.cutoff;
        ctx.resonance = params.resonance;
    }

    void start(int note, float freq, float velocity = 1.0f)
    {
        // Both envelopes restart from 0 in Attack, and freq equals targetFreq, so nothing glides.
        voice.active = voice.gate = true;
        voice.note = note;
        voice.velocity = velocity;
        voice.freq = voice.targetFreq = freq;
        voice.ampStage = voice.filtStage = Attack;
        voice.ampLevel = voice.filtLevel = 0.0f;
    }

    void release()
    {
        voice.gate = false;
        voice.ampStage = Release;
        voice.filtStage = Release;
    }

    // Renders n samples in calls of `chunk`, appending to left/right.
    void render(int n, int chunk = 16)
    {
        // Coefficients are recomputed on every call, so envelope times changed between renders
        // apply to the next one.
        const float fs = ctx.sampleRate;
        ctx.ampAttack = SynthEngine::envelopeCoef(params.aAttack, fs);
        ctx.ampDecay = SynthEngine::envelopeCoef(params.aDecay, fs);
        ctx.ampRelease = SynthEngine::envelopeCoef(params.aRelease, fs);
        ctx.filtAttack = SynthEngine::envelopeCoef(params.fAttack, fs);
        ctx.filtDecay = SynthEngine::envelopeCoef(params.fDecay, fs);
        ctx.filtRelease = SynthEngine::envelopeCoef(params.fRelease, fs);
        for (int done = 0; done < n;)
        {
            const int len = std::min(chunk, n - done);
            const size_t at = left.size();
            left.resize(at + (size_t)len, 0.0f);
            right.resize(at + (size_t)len, 0.0f);
            ctx.numSamples = len;
            // An inactive voice still adds len zeros, so the buffers always grow by n and
            // positions stay aligned.
            if (voice.active)
                voice.render(left.data() + at, right.data() + at, ctx, seed);
            done += len;
        }
    }
};

// Frequency from the rising zero crossings (linearly interpolated) after the
// first `skip` samples.
double pitchOf(const std::vector<float>& x, double fs, size_t skip)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t n = skip; n < x.size(); ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            const double t = (double)(n - 1) + (double)-x[n - 1] / ((double)x[n] - x[n - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    // Fewer than two crossings measure no period and give 0. Otherwise the crossings - 1 whole
    // periods between the first and last crossing give the frequency.
    return crossings < 2 ? 0.0 : (crossings - 1) * fs / (last - first);
}

// Amplitude of the component at `freq` through a Hann window, which keeps
// neighbours a few hertz away from leaking in.
double amplitudeAt(const std::vector<float>& x, size_t from, double freq, double fs)
{
    // Correlates the Hann-windowed samples with a cosine and a sine at freq. Doubling the
    // magnitude and dividing by the window's sum gives a sine's amplitude, so a pure sine of
    // amplitude 0.3 at freq reads about 0.3.
    double re = 0.0, im = 0.0, wsum = 0.0;
    const size_t len = x.size() - from;
    for (size_t n = 0; n < len; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (double)n / (double)len);
        re += w * x[from + n] * std::cos(2.0 * pi * freq * (double)n / fs);
        im += w * x[from + n] * std::sin(2.0 * pi * freq * (double)n / fs);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

double cents(double measured, double expected)
{
    // Signed distance in cents: 880 against 440 is +1200, and the tests' tolerance of 1 is a
    // hundredth of a semitone.
    return 1200.0 * std::log2(measured / expected);
}

// Applies the linear congruential update steps times; lcg(s, 0) is s. The noise test compares a
// voice's final seed with the seed after an expected number of draws.
unsigned lcg(unsigned seed, int steps)
{
    for (int i = 0; i < steps; ++i)
        seed = seed * 1664525u + 1013904223u;
    return seed;
}
} // namespace

TEST(VoiceCoefs, WorkedValuesAtTheDefaults)
{
    Rig rig;
    rig.start(72, 523.25f);
    const VoiceCoefs c = voiceCoefs(rig.voice, rig.ctx);
    EXPECT_NEAR(c.k, 1.857f, 5e-4f);
    EXPECT_NEAR(c.inGain, 2.887f, 5e-4f);
    EXPECT_NEAR(c.outComp, 0.748f, 5e-4f);
    EXPECT_NEAR(c.cutoffHz, 2200.0 * std::pow(2.0, 0.3), 0.01);
    // The two cutoff checks agree: 2200 · 2^0.3 ≈ 2708.5 Hz, and g = 1 - exp(-π · 2708.5 / 48000)
    // ≈ 0.1624.
    EXPECT_NEAR(c.cutoffHz, 2708.5f, 0.05f);
    EXPECT_NEAR(c.g, 0.1624f, 1e-4f);
    EXPECT_NEAR(c.gain, 0.5f, 1e-7f) << "velocity 1 plays at full level";

    rig.params.uniDetune = 1.0f;
    const VoiceCoefs u = voiceCoefs(rig.voice, rig.ctx);
    // 1.01866 is 2^(32/1200), a 32-cent detune at full unison, the spacing
    // UnisonCopyDetunedUpLeansLeft listens for.
    EXPECT_NEAR(u.detune, 1.01866f, 1e-5f);
    EXPECT_FLOAT_EQ(u.centreWeight, 0.65f);
    EXPECT_FLOAT_EQ(u.nearWeight, 0.85f);
    EXPECT_FLOAT_EQ(u.farWeight, 0.35f);
    EXPECT_FLOAT_EQ(u.unisonNorm, 1.0f / 1.55f);
}

TEST(VoiceCoefs, ResonanceIsHeldBelowRunaway)
{
    struct Case
    {
        float resonance, resAdd;
        bool accent;
        float k;
    };
    // k stops at 3.9596 whether the push comes from resonance 1, accent, resAdd or 0.985. It falls
    // to 0 at zero resonance, and when resAdd takes resonance below zero (0.2 - 0.4).
    const Case cases[] = {
        {1.0f, 0.0f, false, 3.9596f},   {0.95f, 0.0f, true, 3.9596f}, {0.6f, 0.4f, false, 3.9596f},
        {0.985f, 0.0f, false, 3.9596f}, {0.0f, 0.0f, false, 0.0f},    {0.2f, -0.4f, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.start(60, 261.6f);
        rig.ctx.resonance = c.resonance;
        rig.ctx.resAdd = c.resAdd;
        rig.voice.accent = c.accent;
        const VoiceCoefs v = voiceCoefs(rig.voice, rig.ctx);
        EXPECT_NEAR(v.k, c.k, 1e-4f) << c.resonance << " + " << c.resAdd;
        if (c.k == 0.0f)
        {
            EXPECT_EQ(v.k, 0.0f);
            // With k at 0 the input gain is compared exactly, so no resonance term may enter it.
            EXPECT_EQ(v.inGain, 1.0f + 3.0f * rig.params.filterDrive) << "input gain is exactly the drive";
        }
    }
}

TEST(VoiceCoefs, CutoffCeilingAndFloor)
{
    struct Case
    {
        float fs, cutoffHz, cutoffOct, envAmt;
        bool accent;
        float expected;
    };
    // The ceiling is the smaller of 0.42 fs and 19000 Hz: 0.42 · 44100 = 18522, while 0.42 · 45240
    // ≈ 19000.8 and 0.42 · 48000 = 20160 both stop at 19000. The floor is 20 Hz, even from a
    // cutoff of 0, and an infinite cutoff still meets the ceiling.
    const Case cases[] = {
        {44100.0f, 18000.0f, 3.0f, 0.0f, false, 18522.0f}, // 0.42 fs
        {44100.0f, 18000.0f, 0.0f, 1.0f, true, 18522.0f},
        {45240.0f, 18000.0f, 3.0f, 0.0f, false, 19000.0f},
        {48000.0f, 18000.0f, 3.0f, 0.0f, false, 19000.0f},
        {48000.0f, 1e30f, 6.0f, 1.0f, true, 19000.0f}, // overflows to infinity
        {44100.0f, 25.0f, -6.0f, 0.0f, false, 20.0f},
        {48000.0f, 25.0f, -6.0f, -1.0f, true, 20.0f},
        {48000.0f, 0.0f, 0.0f, 0.0f, false, 20.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig(c.fs);
        rig.start(60, 261.6f);
        rig.voice.filtLevel = 1.0f;
        rig.voice.accent = c.accent;
        rig.params.envAmt = c.envAmt;
        rig.ctx.cutoffHz = c.cutoffHz;
        rig.ctx.cutoffOct = c.cutoffOct;
        const VoiceCoefs v = voiceCoefs(rig.voice, rig.ctx);
        EXPECT_FLOAT_EQ(v.cutoffHz, c.expected) << c.fs << " Hz, cutoff " << c.cutoffHz;
        // g follows the limited cutoff, not the requested one.
        EXPECT_NEAR(v.g, 1.0 - std::exp(-pi * c.expected / c.fs), 1e-6);
    }
}

TEST(VoiceCoefs, IncrementsAreHeldBelowNyquist)
{
    Rig rig;
    // Osc 1 an octave up is 25087.7 Hz, 0.52 of the 48 kHz rate, and osc 3 two octaves up is
    // higher still; both increments stop at 0.45. The sub, an octave below the unlimited osc 1,
    // stays at 12543.85 / 48000. Osc 2, two octaves down, is a quarter of the note.
    rig.start(127, 12543.85f);
    rig.params.osc1Oct = 1.0f;
    rig.params.osc2Semi = -24.0f;
    rig.params.osc3Semi = 24.0f;
    rig.params.uniDetune = 1.0f;
    const VoiceCoefs c = voiceCoefs(rig.voice, rig.ctx);
    EXPECT_EQ(c.dt1, 0.45f);
    EXPECT_EQ(c.dt3, 0.45f);
    EXPECT_NEAR(c.dtSub, 12543.85f / 48000.0f, 1e-6f)
        << "the sub is limited on its own, from the unlimited osc 1";
    EXPECT_NEAR(c.dt2, 12543.85f / 4.0f / 48000.0f, 1e-6f);
}

TEST(Voice, GlideStepsOncePerCall)
{
    struct Case
    {
        float voiceCoef, ctxCoef, expected;
    };
    // Each call moves freq once toward targetFreq by the coefficient, however many samples it
    // renders, even 0. So 220 + 0.5 · (440 - 220) = 330, and 0.25 gives 275. A non-zero voice
    // coefficient wins over the context's, and with both at 0 freq goes straight to 440.
    const Case cases[] = {
        {0.0f, 0.0f, 440.0f}, {0.0f, 0.5f, 330.0f}, {0.25f, 0.5f, 275.0f}, {0.25f, 0.0f, 275.0f}};
    for (const auto& c : cases)
        for (int len : {0, 1, 16})
        {
            Rig rig;
            rig.start(69, 440.0f);
            rig.voice.freq = 220.0f;
            rig.voice.glideCoef = c.voiceCoef;
            rig.ctx.glideCoef = c.ctxCoef;
            rig.ctx.numSamples = len;
            float left[16] = {}, right[16] = {};
            rig.voice.render(left, right, rig.ctx, rig.seed);
            EXPECT_FLOAT_EQ(rig.voice.freq, c.expected) << c.voiceCoef << " / " << c.ctxCoef << ", " << len;
        }
}

TEST(Voice, PitchOfEveryWaveformAndTuningControl)
{
    struct Case
    {
        const char* what;
        float fs;
        std::function<void(SynthParams&)> set;
        float pitchMul;
        double expectedHz;
    };
    auto osc1 = [](int wave, float oct)
    {
        return [=](SynthParams& p)
        {
            p.osc1Wave = static_cast<Waveform>(wave);
            p.osc1Oct = oct;
            p.osc1Level = 1.0f;
        };
    };
    auto osc2 = [](int wave, float semi, float fine)
    {
        return [=](SynthParams& p)
        {
            p.osc2Wave = static_cast<Waveform>(wave);
            p.osc2Semi = semi;
            p.osc2Fine = fine;
            p.osc2Level = 1.0f;
        };
    };
    auto osc3 = [](int wave, float semi, float fine)
    {
        return [=](SynthParams& p)
        {
            p.osc3Wave = static_cast<Waveform>(wave);
            p.osc3Semi = semi;
            p.osc3Fine = fine;
            p.osc3Level = 1.0f;
        };
    };
    auto sub = [](float oct)
    {
        return [=](SynthParams& p)
        {
            p.osc1Oct = oct;
            p.subLevel = 1.0f;
        };
    };
    const double a4 = 440.0;
    const Case cases[] = {
        {"osc1 saw", 48000.0f, osc1(0, 0.0f), 1.0f, a4},
        {"osc1 square", 48000.0f, osc1(1, 0.0f), 1.0f, a4},
        {"osc1 triangle", 48000.0f, osc1(2, 0.0f), 1.0f, a4},
        {"osc1 sine", 48000.0f, osc1(3, 0.0f), 1.0f, a4},
        {"osc1 saw at 44.1 kHz", 44100.0f, osc1(0, 0.0f), 1.0f, a4},
        {"osc1 two octaves down", 48000.0f, osc1(0, -2.0f), 1.0f, a4 / 4.0},
        {"osc1 one octave up", 48000.0f, osc1(1, 1.0f), 1.0f, a4 * 2.0},
        {"osc2 fifth up", 48000.0f, osc2(0, 7.0f, 0.0f), 1.0f, a4 * std::pow(2.0, 7.0 / 12.0)},
        {"osc2 octave down, +50 ct", 48000.0f, osc2(2, -12.0f, 50.0f), 1.0f,
         a4 * std::pow(2.0, -11.5 / 12.0)},
        {"osc2 -50 ct", 48000.0f, osc2(3, 0.0f, -50.0f), 1.0f, a4 * std::pow(2.0, -0.5 / 12.0)},
        {"osc3 octave up, -5 ct", 48000.0f, osc3(1, 12.0f, -5.0f), 1.0f, a4 * std::pow(2.0, 11.95 / 12.0)},
        {"osc3 two octaves down", 48000.0f, osc3(0, -24.0f, 0.0f), 1.0f, a4 / 4.0},
        {"sub", 48000.0f, sub(0.0f), 1.0f, a4 / 2.0},
        {"sub follows osc1 octave", 48000.0f, sub(1.0f), 1.0f, a4},
        {"pitch bend two semitones", 48000.0f, osc1(3, 0.0f), std::pow(2.0f, 2.0f / 12.0f),
         a4 * std::pow(2.0, 2.0 / 12.0)},
    };
    for (const auto& c : cases)
    {
        Rig rig(c.fs);
        // Osc 1, osc 2 and the sub are muted and the filter is held open with no resonance or
        // envelope, so the crossings come from the source each case turns on.
        rig.params.osc1Level = rig.params.osc2Level = rig.params.subLevel = 0.0f;
        rig.params.envAmt = rig.params.keyTrack = rig.params.filterDrive = 0.0f;
        rig.ctx.cutoffHz = 19000.0f;
        rig.ctx.resonance = 0.0f;
        // The bend reaches the voice through pitchMul; 2^(2/12) must raise the pitch two
        // semitones.
        rig.ctx.pitchMul = c.pitchMul;
        c.set(rig.params);
        rig.start(69, 440.0f);
        // A quarter second is rendered and the first twentieth skipped: 12000 samples at 48 kHz,
        // with 2400 skipped.
        rig.render((int)(c.fs / 4.0f));
        const double measured = pitchOf(rig.left, c.fs, (size_t)(c.fs / 20.0f));
        EXPECT_NEAR(cents(measured, c.expectedHz), 0.0, 1.0) << c.what << ": " << measured << " Hz";
    }
}

TEST(Voice, UnisonSpreadsTheChannelsOnlyAboveThreshold)
{
    // Detunes of 0.002 and below must leave the channels identical, the copies' phases unmoved and
    // the right ladder unused. From 0.0021 the channels must differ, and from 0.3 they must differ
    // by more than 1% of the peak.
    for (float detune : {0.0f, 0.001f, 0.002f, 0.0021f, 0.3f, 1.0f})
    {
        Rig rig;
        rig.params.uniDetune = detune;
        rig.start(45, 110.0f);
        rig.render(4800);
        float maxDiff = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < rig.left.size(); ++i)
        {
            maxDiff = std::max(maxDiff, std::abs(rig.left[i] - rig.right[i]));
            peak = std::max(peak, std::abs(rig.left[i]));
        }
        ASSERT_GT(peak, 0.05f);
        if (detune <= 0.002f)
        {
            EXPECT_EQ(maxDiff, 0.0f) << detune;
            EXPECT_EQ(rig.voice.uniPhase1[0], 0.31f) << "the copies stand still";
            EXPECT_EQ(rig.voice.ladderR.stage[3], 0.0f) << "the right ladder does not run";
        }
        else
            EXPECT_GT(maxDiff, detune >= 0.3f ? 0.01f * peak : 0.0f) << detune;
    }
}

TEST(Voice, UnisonCopyDetunedUpLeansLeft)
{
    const float fs = 48000.0f;
    Rig rig(fs);
    rig.params.osc1Wave = Waveform::Sine;
    rig.params.osc1Level = 0.3f;
    rig.params.osc2Level = rig.params.subLevel = 0.0f;
    rig.params.envAmt = rig.params.keyTrack = rig.params.filterDrive = 0.0f;
    rig.params.uniDetune = 1.0f;
    rig.ctx.cutoffHz = 19000.0f;
    rig.ctx.resonance = 0.0f;
    rig.start(69, 440.0f);
    rig.render(48000);

    // The copies sit 32 cents either side of 440 Hz, near 448.2 and 431.9 Hz. Skipping 4800
    // samples leaves 43200 in the window, fine enough to keep them apart from 440.
    const double up = 440.0 * std::pow(2.0, 32.0 / 1200.0), down = 440.0 / std::pow(2.0, 32.0 / 1200.0);
    const size_t from = 4800;
    const double leftUp = amplitudeAt(rig.left, from, up, fs),
                 leftDown = amplitudeAt(rig.left, from, down, fs);
    const double rightUp = amplitudeAt(rig.right, from, up, fs),
                 rightDown = amplitudeAt(rig.right, from, down, fs);
    const double centre = amplitudeAt(rig.left, from, 440.0, fs);
    // Left carries the upward copy at 0.85 and the downward one at 0.35, right the reverse, and
    // the centre at 0.65 is the same in both channels.
    EXPECT_NEAR(leftUp / leftDown, 0.85 / 0.35, 0.1);
    EXPECT_NEAR(rightDown / rightUp, 0.85 / 0.35, 0.1);
    EXPECT_NEAR(leftUp / centre, 0.85 / 0.65, 0.05);
    EXPECT_NEAR(amplitudeAt(rig.right, from, 440.0, fs), centre, 0.01 * centre);
}

TEST(Voice, EnvelopeStagesTakeTheirTimes)
{
    const float fs = 48000.0f;
    Rig rig(fs);
    rig.params.aAttack = 0.01f;
    rig.params.aDecay = 0.05f;
    rig.params.aSustain = 0.5f;
    rig.params.aRelease = 0.02f;
    rig.params.fAttack = 0.004f;
    rig.params.fDecay = 0.02f;
    rig.params.fSustain = 0.2f;
    rig.params.fRelease = 0.005f;
    rig.start(60, 261.6f);

    // Samples a one-pole step with the envelope's coefficient needs to shrink a
    // distance by `ratio`.
    auto samplesFor = [fs](float seconds, double ratio)
    {
        const double c = SynthEngine::envelopeCoef(seconds, fs);
        return std::ceil(std::log(ratio) / std::log(1.0 - c));
    };
    // Sample count at which each envelope entered each stage, and its level then.
    int n = 0;
    // Indexed by stage value: the sample count on which the envelope entered that stage, and its
    // level on that sample.
    int ampAt[5] = {}, filtAt[5] = {};
    float ampLevelAt[5] = {}, filtLevelAt[5] = {};
    auto stepUntil = [&](auto done)
    {
        // n stops at 100000, so a stage that never comes ends the loop instead of hanging it.
        while (!done() && n < 100000)
        {
            const int32_t amp = rig.voice.ampStage, filt = rig.voice.filtStage;
            // One sample per call pins each stage change to its exact sample.
            rig.render(1, 1);
            ++n;
            if (rig.voice.ampStage != amp)
            {
                ampAt[rig.voice.ampStage] = n;
                ampLevelAt[rig.voice.ampStage] = rig.voice.ampLevel;
            }
            if (rig.voice.filtStage != filt)
            {
                filtAt[rig.voice.filtStage] = n;
                filtLevelAt[rig.voice.filtStage] = rig.voice.filtLevel;
            }
        }
    };

    stepUntil([&] { return rig.voice.ampStage == Sustain && rig.voice.filtStage == Sustain; });
    // The attack ends at 1 while aiming at 1.25, so 0.25 of the 1.25 distance remains. Decay ends
    // within 1e-4 of sustain, starting from distances of 0.8 and 0.5, and the level then lands
    // exactly on sustain.
    EXPECT_NEAR(filtAt[Decay], samplesFor(0.004f, 0.25 / 1.25), 1.0) << "the attack aims at 1.25";
    EXPECT_NEAR(ampAt[Decay], samplesFor(0.01f, 0.25 / 1.25), 1.0);
    EXPECT_EQ(filtLevelAt[Decay], 1.0f);
    EXPECT_EQ(ampLevelAt[Decay], 1.0f);
    EXPECT_NEAR(filtAt[Sustain] - filtAt[Decay], samplesFor(0.02f, 1e-4 / 0.8), 1.0);
    EXPECT_NEAR(ampAt[Sustain] - ampAt[Decay], samplesFor(0.05f, 1e-4 / 0.5), 1.0);
    EXPECT_EQ(filtLevelAt[Sustain], 0.2f);
    EXPECT_EQ(ampLevelAt[Sustain], 0.5f);

    rig.params.aSustain = 0.3f;
    rig.render(5, 1);
    n += 5;
    EXPECT_EQ(rig.voice.ampLevel, 0.3f) << "sustain follows the parameter while held";

    rig.release();
    const int releasedAt = n;
    stepUntil([&] { return !rig.voice.active; });
    // Release runs from the sustain levels, 0.2 and 0.3, down to within 1e-4 of zero.
    EXPECT_NEAR(filtAt[Idle] - releasedAt, samplesFor(0.005f, 1e-4 / 0.2), 1.0);
    EXPECT_GT(ampAt[Idle], filtAt[Idle]) << "the filter envelope does not end the voice";
    EXPECT_NEAR(ampAt[Idle] - releasedAt, samplesFor(0.02f, 1e-4 / 0.3), 1.0);
    EXPECT_EQ(n, ampAt[Idle]) << "the voice frees itself on the call its release ends";
    EXPECT_FALSE(rig.voice.gate);
    EXPECT_EQ(rig.voice.ampLevel, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rig.voice.ladderL.stage[i] == 0.0f && rig.voice.ladderL.sat[i] == 0.0f);
}

TEST(Voice, ReleaseEndsInsideTheCallAndSilencesTheRest)
{
    Rig rig;
    rig.start(60, 261.6f);
    rig.render(480);
    rig.release();
    // A level already below the 1e-4 end distance finishes the release on the first sample, so the
    // rest of the 16-sample call must be silent.
    rig.voice.ampLevel = 0.00005f;
    rig.left.clear();
    rig.right.clear();
    rig.render(16);
    EXPECT_FALSE(rig.voice.active);
    for (size_t i = 0; i < rig.left.size(); ++i)
    {
        EXPECT_EQ(rig.left[i], 0.0f);
        EXPECT_EQ(rig.right[i], 0.0f);
    }
}

TEST(Voice, EmptyCallStillClearsAnIdleVoice)
{
    for (int32_t stage : {(int32_t)Idle, (int32_t)Release})
    {
        Rig rig;
        rig.params.uniDetune = 0.5f;
        rig.start(60, 261.6f);
        rig.render(256);
        rig.voice.ampStage = stage;
        rig.voice.sustained = true;
        const Voice before = rig.voice;
        // 7 marks both outputs, which shows that a zero-length call writes nothing.
        float left = 7.0f, right = 7.0f;
        rig.ctx.numSamples = 0;
        rig.voice.render(&left, &right, rig.ctx, rig.seed);
        EXPECT_EQ(left, 7.0f);
        EXPECT_EQ(right, 7.0f);
        // With no samples, an Idle amp stage still clears the voice, while a Release stage changes
        // nothing.
        if (stage == Idle)
        {
            EXPECT_FALSE(rig.voice.active || rig.voice.gate || rig.voice.sustained);
            EXPECT_EQ(rig.voice.filtStage, Idle);
            EXPECT_EQ(rig.voice.filtLevel, 0.0f);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(rig.voice.ladderL.stage[i] == 0.0f && rig.voice.ladderR.sat[i] == 0.0f);
            EXPECT_EQ(rig.voice.phase1, before.phase1) << "phases run on into the next note";
            EXPECT_EQ(rig.voice.note, before.note);
        }
        else
        {
            EXPECT_TRUE(rig.voice.active);
            EXPECT_EQ(rig.voice.ampLevel, before.ampLevel);
            EXPECT_NE(rig.voice.ladderL.stage[3], 0.0f);
        }
    }
}

TEST(Voice, VelocityScalesLevelOnly)
{
    struct Case
    {
        float velSens, velocity, ratio;
    };
    // The ratio is 1 - velSens · (1 - velocity): 1 - 0.6 · 0.75 = 0.55 and 1 - 1 · 0.5 = 0.5.
    // velSens 0 gives 1, and velocity 0 at full sensitivity gives 0.
    const Case cases[] = {{0.6f, 0.25f, 0.55f}, {1.0f, 0.5f, 0.5f}, {0.0f, 0.1f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        // A bright, resonant, enveloped filter: any path from velocity into it
        // would bend the ratio away from a constant.
        auto rigAt = [&c](float velocity)
        {
            Rig rig;
            rig.params.velSens = c.velSens;
            rig.params.envAmt = 0.9f;
            rig.params.filterDrive = 0.8f;
            rig.ctx.resonance = 0.7f;
            rig.start(48, 130.8f, velocity);
            rig.render(2400);
            return rig.left;
        };
        const std::vector<float> full = rigAt(1.0f), soft = rigAt(c.velocity);
        float peak = 0.0f;
        for (size_t i = 0; i < full.size(); ++i)
        {
            // Each sample must match within a millionth of its own size, so any change in shape
            // fails, not only a change in level.
            ASSERT_NEAR(soft[i], full[i] * c.ratio, 1e-6f * std::abs(full[i])) << i;
            peak = std::max(peak, std::abs(full[i]));
        }
        EXPECT_GT(peak, 0.05f);
    }
}

TEST(Voice, NoiseDrawsOncePerSampleOfEachNoisyVoice)
{
    struct Case
    {
        float noiseLevel;
        int voices;
        int draws;
    };
    // Three calls of 16 samples make 48 draws per noisy voice and 144 for three voices. A level of
    // 0.0006 still draws, and 0.0005 does not.
    const Case cases[] = {{0.5f, 1, 48}, {0.5f, 3, 144}, {0.0006f, 2, 96}, {0.0005f, 2, 0}, {0.0f, 1, 0}};
    for (const auto& c : cases)
    {
        SynthParams params;
        params.noiseLevel = c.noiseLevel;
        std::vector<Rig> rigs(c.voices);
        // All voices share one seed, so draws add up across voices and calls.
        unsigned seed = 1;
        float left[16], right[16];
        for (int call = 0; call < 3; ++call)
            for (auto& rig : rigs)
            {
                rig.params = params;
                rig.ctx.params = &rig.params;
                rig.ctx.numSamples = 16;
                // Voices start only on the first call and render on without restarting.
                if (call == 0)
                    rig.start(60, 261.6f);
                rig.voice.render(left, right, rig.ctx, seed);
            }
        EXPECT_EQ(seed, lcg(1u, c.draws)) << c.noiseLevel << " x " << c.voices;
    }
}

TEST(Voice, ExtremeSettingsStayFinite)
{
    // Each setting pushes one corner: top resonance with accent and drive; cutoff and envelope at
    // the top; cutoff and envelope at the bottom; every oscillator at the top note and pitch; the
    // bottom note with narrow pulses; wide pulses into a resonant high-pass; and the fastest
    // envelopes with ampMul 0.
    const std::function<void(Rig&)> extremes[] = {
        [](Rig& r)
        {
            r.ctx.resonance = 1.0f;
            r.ctx.resAdd = 0.8f;
            r.voice.accent = true;
            r.params.filterDrive = 1.0f;
        },
        [](Rig& r)
        {
            r.params.cutoff = r.ctx.cutoffHz = 18000.0f;
            r.params.envAmt = 1.0f;
            r.params.keyTrack = 1.0f;
            r.ctx.cutoffOct = 6.0f;
            r.ctx.resonance = 1.0f;
            r.voice.accent = true;
        },
        [](Rig& r)
        {
            r.ctx.cutoffHz = 25.0f;
            r.params.envAmt = -1.0f;
            r.ctx.cutoffOct = -6.0f;
            r.ctx.resonance = 1.0f;
        },
        [](Rig& r)
        {
            r.params.osc1Oct = 2.0f;
            r.params.osc2Semi = r.params.osc3Semi = 24.0f;
            r.params.osc2Fine = r.params.osc3Fine = 50.0f;
            r.params.osc3Level = r.params.subLevel = r.params.noiseLevel = 1.0f;
            r.params.uniDetune = 1.0f;
            r.ctx.pitchMul = 2.0f;
            r.voice.note = 127;
            r.voice.freq = r.voice.targetFreq = 12543.85f;
        },
        [](Rig& r)
        {
            r.params.osc1Oct = -2.0f;
            r.params.osc2Semi = r.params.osc3Semi = -24.0f;
            r.params.osc2Fine = r.params.osc3Fine = -50.0f;
            r.voice.note = 0;
            r.voice.freq = r.voice.targetFreq = 8.18f;
            r.params.pulseWidth = 0.05f;
            r.params.osc1Wave = r.params.osc2Wave = Waveform::Square;
        },
        [](Rig& r)
        {
            r.params.pulseWidth = 0.95f;
            r.params.osc1Wave = r.params.osc2Wave = r.params.osc3Wave = Waveform::Square;
            r.params.osc1Level = r.params.osc2Level = r.params.osc3Level = 1.0f;
            r.params.filterMode = FilterMode::HP;
            r.ctx.resonance = 1.0f;
            r.params.filterDrive = 1.0f;
        },
        [](Rig& r)
        {
            r.params.aAttack = r.params.fAttack = 0.0005f;
            r.params.aDecay = r.params.fDecay = r.params.aRelease = r.params.fRelease = 0.005f;
            r.params.aSustain = r.params.fSustain = 1.0f;
            r.params.filterMode = FilterMode::BP;
            r.ctx.ampMul = 0.0f;
        },
    };
    for (float fs : {8000.0f, 44100.0f, 192000.0f})
        for (size_t e = 0; e < std::size(extremes); ++e)
        {
            Rig rig(fs);
            rig.start(60, 261.6f);
            // Settings are applied after start, so the note and frequency set by the fourth and
            // fifth settings replace the ones start gave.
            extremes[e](rig);
            rig.render(4000);
            rig.release();
            rig.render(4000);
            // All 8000 samples, held and then released, must be finite and below 32 in magnitude
            // at each of the three rates.
            for (size_t i = 0; i < rig.left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(rig.left[i]) && std::isfinite(rig.right[i]))
                    << "case " << e << " at " << fs;
                ASSERT_LT(std::abs(rig.left[i]), 32.0f) << "case " << e << " at " << fs;
            }
        }
}
