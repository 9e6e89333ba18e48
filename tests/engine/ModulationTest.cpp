/*
 * Exercises the modulation stage that turns pitch bend, the two wheels, two LFOs and parameter
 * smoothing into a per-sub-block VoiceCtx. Rig holds a Modulation, its SynthParams, the block
 * coefficients derived from them and the context it fills; its constructor prepares the modulation
 * and seeds smoothing with the parameters, and each update() then advances one sub-block and
 * rewrites ctx. Tests change params or call setters between updates and read the context, or read
 * the engine's own modulation stage after whole process() calls.
 */
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvek;

namespace
{
constexpr float fs = 48000.0f;

// Plain numbers for the shapes and, below, the destinations; they are cast to LfoShape and LfoDest
// where used, so cases can loop and switch over ints.
enum Shape
{
    Sin = 0,
    Tri = 1,
    Saw = 2,
    Sqr = 3,
    SampleHold = 4
};

enum Dest
{
    Cut = 0,
    Pch = 1,
    Amp = 2,
    Res = 3
};

struct Rig
{
    Modulation modulation;
    SynthParams params;
    BlockCoefs coefs;
    VoiceCtx ctx;

    // Seeding smoothing with the parameters means the first update finds cutoff and resonance
    // already at their targets; a test that changes parameters feeding the coefficients must
    // recompute coefs itself.
    Rig()
    {
        modulation.prepare();
        modulation.setSmoothed(params.cutoff, params.resonance);
        coefs = SynthEngine::blockCoefs(params, fs);
    }

    // Runs one sub-block of len samples, 16 by default, which is the length the rate and vibrato
    // tests assume, and returns the rewritten context.
    const VoiceCtx& update(int len = 16)
    {
        modulation.update(ctx, len, fs, params, coefs);
        return ctx;
    }

    // Turns the pitch ratio back into semitones: a pitchMul of 2^(1/6) gives 2.
    float pitchSemitones() const { return 12.0f * std::log2(ctx.pitchMul); }
};
} // namespace

TEST(Modulation, BendFromMidiAndWheelShareOneRange)
{
    struct Case
    {
        float midi, wheel, semitones;
    };
    // The MIDI bend and the wheel add, and the sum is clipped to ±1 before scaling to ±2
    // semitones: 0.75 + 0.5 = 1.25 clips to 1 and gives 2, while 1 and -1 cancel.
    const Case cases[] = {
        {1.0f, 1.0f, 2.0f},  {-1.0f, -1.0f, -2.0f}, {0.5f, 0.0f, 1.0f},     {0.0f, -0.25f, -0.5f},
        {1.0f, -1.0f, 0.0f}, {0.75f, 0.5f, 2.0f},   {-0.75f, -0.5f, -2.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.modulation.setMidiBend(c.midi);
        rig.modulation.setWheels(c.wheel, 0.0f);
        rig.update();
        EXPECT_NEAR(rig.pitchSemitones(), c.semitones, 1e-5f) << c.midi << " + " << c.wheel;
    }
}

TEST(Modulation, ContextCarriesSmoothedFiltersAndBlockCoefficients)
{
    Rig rig;
    rig.params.glide = 0.5f;
    // Glide changes the block coefficients, so they are recomputed here; the context must carry
    // these, not the ones the constructor computed.
    rig.coefs = SynthEngine::blockCoefs(rig.params, fs);
    const VoiceCtx& ctx = rig.update(7);
    EXPECT_EQ(ctx.params, &rig.params);
    EXPECT_EQ(ctx.sampleRate, fs);
    EXPECT_EQ(ctx.numSamples, 7);
    EXPECT_EQ(ctx.ampAttack, rig.coefs.ampAttack);
    EXPECT_EQ(ctx.ampDecay, rig.coefs.ampDecay);
    EXPECT_EQ(ctx.ampRelease, rig.coefs.ampRelease);
    EXPECT_EQ(ctx.filtAttack, rig.coefs.filtAttack);
    EXPECT_EQ(ctx.filtDecay, rig.coefs.filtDecay);
    EXPECT_EQ(ctx.filtRelease, rig.coefs.filtRelease);
    EXPECT_EQ(ctx.glideCoef, rig.coefs.glide);
    EXPECT_GT(ctx.glideCoef, 0.0f);
    // 2200 and 0.25 are what the constructor seeded from the default params, so smoothing has no
    // gap to close; the modulation outputs sit at their neutral values with no LFO depth or wheel
    // set.
    EXPECT_EQ(ctx.cutoffHz, 2200.0f);
    EXPECT_EQ(ctx.resonance, 0.25f);
    EXPECT_EQ(ctx.pitchMul, 1.0f);
    EXPECT_EQ(ctx.cutoffOct, 0.0f);
    EXPECT_EQ(ctx.ampMul, 1.0f);
    EXPECT_EQ(ctx.resAdd, 0.0f);
}

TEST(Modulation, EverySubBlockTakesAFullSmoothingStepWhateverItsLength)
{
    for (int len : {1, 5, 16})
    {
        Rig rig;
        rig.modulation.setSmoothed(1000.0f, 0.0f);
        rig.params.cutoff = 2000.0f;
        rig.params.resonance = 0.8f;
        rig.update(len);
        // Each update closes a quarter of the gap whatever len is: 1000 + 0.25 × 1000 = 1250,
        // resonance 0 + 0.25 × 0.8 = 0.2, then 1250 + 0.25 × 750 = 1437.5.
        EXPECT_EQ(rig.ctx.cutoffHz, 1250.0f) << len;
        EXPECT_EQ(rig.ctx.resonance, 0.2f) << len;
        rig.update(len);
        EXPECT_EQ(rig.ctx.cutoffHz, 1437.5f) << len;
    }
}

TEST(Modulation, FirstBlockAfterPrepareStartsSmoothingAtTheParameters)
{
    SynthEngine engine;
    engine.prepare(fs, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    Transport transport;
    LivePatterns pattern;
    SynthParams params;
    params.cutoff = 8000.0f;
    params.resonance = 0.9f;
    engine.process(buffer, midi, params, transport, pattern);
    EXPECT_EQ(engine.modulationStage().cutoff(), 8000.0f);

    // A new start jumps to the new values instead of sweeping from the old ones.
    engine.prepare(fs, 64);
    params.cutoff = 300.0f;
    params.resonance = 0.1f;
    engine.process(buffer, midi, params, transport, pattern);
    EXPECT_EQ(engine.modulationStage().cutoff(), 300.0f);
    EXPECT_EQ(engine.modulationStage().resonance(), 0.1f);

    // Without a new start the same change sweeps.
    params.cutoff = 1300.0f;
    engine.process(buffer, midi, params, transport, pattern);
    // The 64-sample block takes four smoothing steps, each keeping three quarters of the 1000 Hz
    // gap: 1300 − 1000 × 0.75^4 ≈ 983.6.
    EXPECT_NEAR(engine.modulationStage().cutoff(), 1300.0f - 1000.0f * std::pow(0.75f, 4.0f), 1e-3f);
}

TEST(Modulation, LfoShapesOnTheCutoff)
{
    struct Case
    {
        int shape;
        float phase;
        float value;
    };
    // With depth 1 on the cutoff, each shape value scales to 3 octaves. Sine follows
    // sin(2π·phase), triangle starts at +1 and reaches −1 at half a cycle, saw falls from +1 by 2
    // per cycle, square is +1 below 0.5 and −1 from 0.5, and sample-and-hold reads 0 right after
    // prepare.
    const Case cases[] = {
        {Sin, 0.25f, 1.0f},  {Sin, 0.75f, -1.0f},      {Sin, 0.0f, 0.0f},  {Tri, 0.0f, 1.0f},
        {Tri, 0.5f, -1.0f},  {Tri, 0.25f, 0.0f},       {Saw, 0.0f, 1.0f},  {Saw, 0.25f, 0.5f},
        {Saw, 0.75f, -0.5f}, {Sqr, 0.0f, 1.0f},        {Sqr, 0.49f, 1.0f}, {Sqr, 0.5f, -1.0f},
        {Sqr, 0.99f, -1.0f}, {SampleHold, 0.3f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.params.lfo1Shape = static_cast<LfoShape>(c.shape);
        rig.params.lfo1Dest = static_cast<LfoDest>(Cut);
        rig.params.lfo1Depth = 1.0f;
        rig.params.lfo1Rate = 0.0f; // hold the phase where the case puts it
        rig.modulation.setLfoPhase(1, c.phase);
        rig.update();
        EXPECT_NEAR(rig.ctx.cutoffOct, 3.0f * c.value, 1e-5f) << "shape " << c.shape << " at " << c.phase;
    }
}

TEST(Modulation, DepthBelowOneThousandthChangesNothing)
{
    for (int dest : {Cut, Pch, Amp, Res})
        for (int lfo : {1, 2})
            for (float depth : {0.0009f, 0.001f})
            {
                Rig rig;
                auto& p = rig.params;
                (lfo == 1 ? p.lfo1Shape : p.lfo2Shape) = LfoShape::Square;
                (lfo == 1 ? p.lfo1Dest : p.lfo2Dest) = static_cast<LfoDest>(dest);
                (lfo == 1 ? p.lfo1Depth : p.lfo2Depth) = depth;
                rig.modulation.setLfoPhase(lfo, 0.6f); // square at -1
                rig.update();
                // The threshold is inclusive: 0.001 acts, and 0.0009 leaves every output neutral,
                // for both LFOs and every destination.
                const bool acts = depth >= 0.001f;
                const auto& ctx = rig.ctx;
                const bool changed =
                    ctx.cutoffOct != 0.0f || ctx.resAdd != 0.0f || ctx.ampMul != 1.0f || ctx.pitchMul != 1.0f;
                EXPECT_EQ(changed, acts) << "dest " << dest << " lfo " << lfo << " depth " << depth;
            }
}

TEST(Modulation, AmpLfosMultiplyOtherDestinationsAdd)
{
    const float d1 = 0.5f, d2 = 0.25f;
    for (int dest : {Cut, Pch, Amp, Res})
    {
        Rig rig;
        auto& p = rig.params;
        p.lfo1Shape = p.lfo2Shape = LfoShape::Square;
        p.lfo1Dest = p.lfo2Dest = static_cast<LfoDest>(dest);
        p.lfo1Depth = d1;
        p.lfo2Depth = d2;
        rig.modulation.setLfoPhase(1, 0.6f); // both squares at -1
        rig.modulation.setLfoPhase(2, 0.6f);
        rig.update();
        // Both squares sit at −1 with depths 0.5 and 0.25: cutoff −3 × 0.75 = −2.25 octaves; pitch
        // −2 × (0.25 + 0.0625) = −0.625 semitones, since pitch depth enters squared; amp 0.5 ×
        // 0.75 = 0.375; resonance −0.4 × 0.75 = −0.3.
        switch (dest)
        {
            case Cut:
                EXPECT_FLOAT_EQ(rig.ctx.cutoffOct, -3.0f * (d1 + d2));
                break;
            case Pch:
                EXPECT_NEAR(rig.pitchSemitones(), -2.0f * (d1 * d1 + d2 * d2), 1e-5f);
                break;
            case Amp:
                EXPECT_FLOAT_EQ(rig.ctx.ampMul, (1.0f - d1) * (1.0f - d2));
                break;
            case Res:
                EXPECT_FLOAT_EQ(rig.ctx.resAdd, -0.4f * (d1 + d2));
                break;
        }
    }
}

TEST(Modulation, AmpLfoDipsOnlyWhereTheWaveIsLow)
{
    Rig rig;
    rig.params.lfo1Shape = static_cast<LfoShape>(Sqr);
    rig.params.lfo1Dest = static_cast<LfoDest>(Amp);
    rig.params.lfo1Depth = 0.8f;
    rig.params.lfo1Rate = 0.0f;
    rig.modulation.setLfoPhase(1, 0.1f); // +1: untouched
    EXPECT_EQ(rig.update().ampMul, 1.0f);
    rig.modulation.setLfoPhase(1, 0.7f); // -1: down to 1 - depth
    EXPECT_FLOAT_EQ(rig.update().ampMul, 0.2f);
}

// 375 Hz at 48 kHz moves the phase by exactly 1/8 per 16-sample sub-block, so
// the wrap falls on every eighth sub-block.
TEST(Modulation, SampleAndHoldKeepsOneValuePerCycleAndDrawsAtTheWrap)
{
    Rig rig;
    rig.params.lfo2Shape = static_cast<LfoShape>(SampleHold);
    rig.params.lfo2Dest = static_cast<LfoDest>(Cut);
    rig.params.lfo2Depth = 1.0f;
    rig.params.lfo2Rate = 375.0f;

    // Mirrors the hold generator: a linear congruential step from seed 12345, then bits 8 to 23
    // scaled so 0 maps to −1 and 65535 to 1 − 1/32768, hence the [−1, 1) bounds checked below.
    uint32_t seed = 12345;
    float expected = 0.0f; // the hold value after prepare
    std::vector<float> drawn;
    for (int block = 1; block <= 40; ++block)
    {
        rig.update();
        // The phase gains 375 × 16 / 48000 = 0.125 per sub-block, so blocks 8, 16 and so on wrap
        // and draw; between them the held value must not move.
        if (block % 8 == 0)
        {
            seed = seed * 1664525u + 1013904223u;
            expected = (float)((seed >> 8) & 0xFFFFu) / 32768.0f - 1.0f;
            drawn.push_back(expected);
        }
        ASSERT_FLOAT_EQ(rig.ctx.cutoffOct, 3.0f * expected) << "sub-block " << block;
    }
    for (float v : drawn)
    {
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(Modulation, HoldValueAdvancesWhateverTheShape)
{
    Rig rig;
    rig.params.lfo1Shape = static_cast<LfoShape>(Sin);
    rig.params.lfo1Rate = 375.0f;
    for (int block = 0; block < 8; ++block)
        rig.update();
    // Eight sub-blocks at 375 Hz reach the wrap while the shape is sine; the hold still drew, and
    // switching to sample-and-hold shows that value on the next update without waiting for another
    // wrap.
    const float heldWhileSine = rig.modulation.lfo(1).hold;
    EXPECT_NE(heldWhileSine, 0.0f);
    rig.params.lfo1Shape = static_cast<LfoShape>(SampleHold);
    rig.params.lfo1Depth = 1.0f;
    rig.update();
    EXPECT_FLOAT_EQ(rig.ctx.cutoffOct, 3.0f * heldWhileSine);
}

TEST(Modulation, ModWheelGivesAFixedVibratoOfHalfASemitoneAtFivePointFourHertz)
{
    for (bool fromMidi : {false, true})
    {
        Rig rig;
        if (fromMidi)
            rig.modulation.setMidiMod(1.0f);
        else
            rig.modulation.setWheels(0.0f, 1.0f);
        const int len = 16;
        // Ten seconds of 16-sample sub-blocks is 30000 updates, about 54 cycles at 5.4 Hz.
        const int blocks = (int)(10.0f * fs / len);
        float lo = 0.0f, hi = 0.0f, prev = 0.0f;
        std::vector<double> rises; // times of upward zero crossings
        for (int b = 0; b < blocks; ++b)
        {
            rig.update(len);
            const float s = rig.pitchSemitones();
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            if (prev < 0.0f && s >= 0.0f)
                rises.push_back((double)b * len / fs);
            prev = s;
        }
        // The peak is 0.55 semitones either way, for the wheel and the MIDI mod message alike.
        EXPECT_NEAR(hi, 0.55f, 1e-3f) << fromMidi;
        EXPECT_NEAR(lo, -0.55f, 1e-3f) << fromMidi;
        ASSERT_GE(rises.size(), 50u);
        // The frequency comes from the upward zero crossings: the number of crossings minus one
        // gives the whole cycles between the first and last crossing, divided by the time between
        // them.
        const double hz = (double)(rises.size() - 1) / (rises.back() - rises.front());
        EXPECT_NEAR(hz, 5.4, 0.01) << fromMidi;
    }
}

TEST(Modulation, NoModWheelNoVibrato)
{
    Rig rig;
    // With no wheel and the default parameters, pitchMul stays exactly 1 on every sub-block.
    for (int b = 0; b < 200; ++b)
        ASSERT_EQ(rig.update().pitchMul, 1.0f);
}
