/*
 * Turns the parameters and one sub-block's context into fixed coefficients, then renders a voice
 * sample by sample with them. subBlockCoefs derives what every voice shares; voiceCoefs adds each
 * voice's cutoff, phase increments and gain, reusing values kept in the voice's CoefMemo when
 * their inputs match bit for bit. render applies the glide step, computes the coefficients once,
 * then loops over samples: envelopes, oscillators with unison copies above the threshold, the
 * extra sources, one or two ladders, and a sum into the buffers. A voice whose amplitude envelope
 * reached Idle is silenced after the loop.
 */
#include "engine/voice/Voice.h"

#include "engine/voice/VoiceFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvek
{

static_assert(sizeof(unsigned) == 4, "the noise generator wraps modulo 2^32");

namespace
{
constexpr float twoPi = 6.2831855f;
using namespace voiceLevels;

struct ResonanceCoefs
{
    float k, inGain;
};

// The ladder's feedback and the input make-up that goes with it; an accent
// opens the resonance a little.
ResonanceCoefs resonanceCoefs(const VoiceCtx& ctx, bool accent, float drive) noexcept
{
    // Clamped to 0..1 and capped at 0.985, so the pow base 1 - r stays within 0.015..1; an accent
    // adds 0.06 before the clamp.
    const float r =
        std::min(std::clamp(ctx.resonance + ctx.resAdd + (accent ? 0.06f : 0.0f), 0.0f, 1.0f), 0.985f);
    // Example: r 0.5 gives 3.96 * (1 - 0.5^2.2) ≈ 3.96 * 0.782 ≈ 3.10; at the cap r 0.985, k is
    // just under 3.96.
    const float k = 3.96f * (1.0f - std::pow(1.0f - r, 2.2f));
    // The input gain rises with k to make up the level feedback takes away: k 3.10 with drive 1
    // gives about 2.08.
    return {k, (1.0f + 0.35f * k) * drive};
}

// Whether key holds inputs already, bit for bit, so that a NaN or a signed
// zero never passes for another value; if not, it takes them.
uint32_t bitsOf(float x) noexcept
{
    // memcpy reads the float's bit pattern into an integer without type-punning through a pointer.
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

template <size_t N> bool sameBits(const float (&a)[N], const float (&b)[N]) noexcept
{
    // Value by value: a wider compare of values just stored one by one would
    // wait for the stores.
    uint32_t differ = 0;
    for (size_t i = 0; i < N; ++i)
        differ |= bitsOf(a[i]) ^ bitsOf(b[i]);
    return differ == 0;
}

template <size_t N> bool remembered(float (&key)[N], bool& filled, const float (&inputs)[N]) noexcept
{
    // An unfilled memo never matches, so the first call computes whatever the zero-initialised key
    // holds.
    if (filled && sameBits(key, inputs))
        return true;
    // On a miss the inputs become the key and false tells the caller to recompute the cached
    // values.
    std::copy_n(inputs, N, key);
    filled = true;
    return false;
}
} // namespace

SubBlockCoefs subBlockCoefs(const VoiceCtx& ctx) noexcept
{
    const SynthParams& p = *ctx.params;
    SubBlockCoefs s;
    s.r1 = std::exp2(p.osc1Oct);
    // Semitones plus fine (times 0.01) over 12 give octaves: semi 7, fine 0 gives 2^(7/12) ≈
    // 1.498.
    s.r2 = std::exp2((p.osc2Semi + 0.01f * p.osc2Fine) / 12.0f);
    s.r3 = std::exp2((p.osc3Semi + 0.01f * p.osc3Fine) / 12.0f);
    // Example: at 44100 Hz, 0.42 * fs is 18522, below 19000, so that is the ceiling.
    s.ceiling = std::min(19000.0f, 0.42f * ctx.sampleRate);

    const float drive = 1.0f + 3.0f * p.filterDrive;
    // The bool indexes k and inGain as 0 and 1, so a voice picks its pair with its accent flag.
    for (const bool accent : {false, true})
    {
        const ResonanceCoefs rc = resonanceCoefs(ctx, accent, drive);
        s.k[accent] = rc.k;
        s.inGain[accent] = rc.inGain;
    }
    // Example: filterDrive 1 gives drive 4 and outComp 1 / 2.35 ≈ 0.426.
    s.outComp = 1.0f / (1.0f + 0.45f * (drive - 1.0f));

    const float d = p.uniDetune;
    // Up to 32 cents: d 1 gives 2^(32/1200) ≈ 1.0187.
    s.detune = std::exp2(32.0f * d / 1200.0f);
    // At d 1: centre 0.65, near 0.85, far 0.35, unisonNorm 1/1.55 ≈ 0.645.
    s.centreWeight = 1.0f - 0.35f * d;
    s.nearWeight = 0.85f * d;
    s.farWeight = 0.35f * d;
    s.unisonNorm = 1.0f / (1.0f + 0.55f * d);
    return s;
}

const SubBlockCoefs& subBlockCoefs(const VoiceCtx& ctx, SubBlockMemo& memo) noexcept
{
    const SynthParams& p = *ctx.params;
    // These are exactly the ten values subBlockCoefs reads, including resonance and resAdd through
    // resonanceCoefs; leaving one out would reuse stale coefficients after it changed.
    const float inputs[SubBlockMemo::numInputs] = {p.osc1Oct,     p.osc2Semi,     p.osc2Fine,    p.osc3Semi,
                                                   p.osc3Fine,    ctx.sampleRate, ctx.resonance, ctx.resAdd,
                                                   p.filterDrive, p.uniDetune};
    if (!remembered(memo.inputs, memo.filled, inputs))
        memo.coefs = subBlockCoefs(ctx);
    // The reference points into memo, so it holds until the next call with that memo.
    return memo.coefs;
}

VoiceCoefs voiceCoefs(const Voice& v, const VoiceCtx& ctx) noexcept
{
    return voiceCoefs(v, ctx, subBlockCoefs(ctx));
}

VoiceCoefs voiceCoefs(const Voice& v, const VoiceCtx& ctx, const SubBlockCoefs& s) noexcept
{
    // A fresh memo is unfilled, so both lookups miss and every value is computed.
    CoefMemo scratch;
    return voiceCoefs(v, ctx, s, scratch);
}

VoiceCoefs voiceCoefs(const Voice& v, const VoiceCtx& ctx, const SubBlockCoefs& s, CoefMemo& memo) noexcept
{
    const SynthParams& p = *ctx.params;
    const float fs = ctx.sampleRate;
    VoiceCoefs c;

    // The filter envelope moves the cutoff once per call, with the level it
    // reached at the end of the previous one.
    const float octaves = (float)(v.note - 60) * p.keyTrack / 12.0f +
                          p.envAmt * v.filtLevel * 5.0f * (v.accent ? 1.6f : 1.0f) + ctx.cutoffOct;
    // The key is the summed octave offset, so any mix of note, envelope and modulation reaching
    // the same sum reuses the cutoff.
    if (!remembered(memo.cutoffKey, memo.cutoffFilled, {octaves, ctx.cutoffHz, s.ceiling, fs}))
    {
        // fmin/fmax rather than std::min/max: a product that overflowed to NaN
        // still lands on the ceiling.
        memo.cutoff = std::fmax(std::fmin(ctx.cutoffHz * std::exp2(octaves), s.ceiling), 20.0f);
        // Twice the sample rate: the ladder takes two sub-steps per sample.
        memo.g = 1.0f - std::exp(-twoPi * memo.cutoff / (2.0f * fs));
    }
    c.cutoffHz = memo.cutoff;
    c.g = memo.g;
    // Only the resonance pair depends on the voice, through its accent.
    c.k = s.k[v.accent];
    c.inGain = s.inGain[v.accent];
    c.outComp = s.outComp;

    if (!remembered(memo.pitchKey, memo.pitchFilled, {v.freq, ctx.pitchMul, s.r1, s.r2, s.r3, fs, s.detune}))
    {
        const float f0 = v.freq * ctx.pitchMul;
        // Example: 261.6 Hz, ratio 1, pitchMul 1 at 44100 Hz gives about 0.00593 cycles per
        // sample; maxIncrement caps high notes.
        memo.dt1 = std::min(s.r1 * f0 / fs, maxIncrement);
        memo.dt2 = std::min(s.r2 * f0 / fs, maxIncrement);
        memo.dt3 = std::min(s.r3 * f0 / fs, maxIncrement);
        // The sub oscillator runs an octave below oscillator 1.
        memo.dtSub = std::min(0.5f * s.r1 * f0 / fs, maxIncrement);
        memo.dtUp1 = memo.dt1 * s.detune;
        memo.dtDown1 = memo.dt1 / s.detune;
        memo.dtUp2 = memo.dt2 * s.detune;
        memo.dtDown2 = memo.dt2 / s.detune;
    }
    c.dt1 = memo.dt1;
    c.dt2 = memo.dt2;
    c.dt3 = memo.dt3;
    c.dtSub = memo.dtSub;
    c.dtUp1 = memo.dtUp1;
    c.dtDown1 = memo.dtDown1;
    c.dtUp2 = memo.dtUp2;
    c.dtDown2 = memo.dtDown2;

    c.detune = s.detune;
    c.centreWeight = s.centreWeight;
    c.nearWeight = s.nearWeight;
    c.farWeight = s.farWeight;
    c.unisonNorm = s.unisonNorm;

    // Example: velSens 0.5, velocity 0.8 give 0.9; with accent and ampMul 1, gain is 0.5 * 1.3 *
    // 0.9 = 0.585.
    c.gain = 0.5f * (v.accent ? 1.3f : 1.0f) * (p.velSens * v.velocity + 1.0f - p.velSens) * ctx.ampMul;
    return c;
}

void Voice::render(float* left, float* right, VoiceCtx& ctx, unsigned& seed) noexcept
{
    render(left, right, ctx, subBlockCoefs(ctx), seed);
}

void Voice::render(float* left, float* right, VoiceCtx& ctx, const SubBlockCoefs& shared,
                   unsigned& seed) noexcept
{
    // Glide comes first so voiceCoefs sees this sub-block's frequency.
    applyGlide(ctx);
    const SynthParams& p = *ctx.params;
    const VoiceCoefs c = voiceCoefs(*this, ctx, shared, coefMemo);
    const EnvelopeRates filtRates{ctx.filtAttack, ctx.filtDecay, ctx.filtRelease, p.fSustain};
    const EnvelopeRates ampRates{ctx.ampAttack, ctx.ampDecay, ctx.ampRelease, p.aSustain};

    // Without unison the copies' phases stay put and the right ladder never runs.
    const bool unison = p.uniDetune > unisonThreshold;
    const float dtUp1 = c.dtUp1, dtDown1 = c.dtDown1, dtUp2 = c.dtUp2, dtDown2 = c.dtDown2;
    const float pw = p.pulseWidth;

    for (int i = 0; i < ctx.numSamples; ++i)
    {
        stepEnvelope(filtStage, filtLevel, filtRates);
        stepEnvelope(ampStage, ampLevel, ampRates);
        const float a = ampLevel;

        advancePhase(phase1, c.dt1);
        advancePhase(phase2, c.dt2);
        advancePhase(phase3, c.dt3);
        advancePhase(subPhase, c.dtSub);
        const float o1 = oscWave(p.osc1Wave, phase1, c.dt1, pw);
        const float o2 = oscWave(p.osc2Wave, phase2, c.dt2, pw);

        float left1 = o1, left2 = o2, right1 = o1, right2 = o2;
        if (unison)
        {
            advancePhase(uniPhase1[0], dtUp1);
            advancePhase(uniPhase1[1], dtDown1);
            advancePhase(uniPhase2[0], dtUp2);
            advancePhase(uniPhase2[1], dtDown2);
            const float up1 = oscWave(p.osc1Wave, uniPhase1[0], dtUp1, pw);
            const float down1 = oscWave(p.osc1Wave, uniPhase1[1], dtDown1, pw);
            const float up2 = oscWave(p.osc2Wave, uniPhase2[0], dtUp2, pw);
            const float down2 = oscWave(p.osc2Wave, uniPhase2[1], dtDown2, pw);
            // The copy detuned up leans left, the one detuned down leans right.
            left1 = unisonMix(o1, up1, down1, c.centreWeight, c.nearWeight, c.farWeight, c.unisonNorm);
            left2 = unisonMix(o2, up2, down2, c.centreWeight, c.nearWeight, c.farWeight, c.unisonNorm);
            // Swapping the near and far weights mirrors the mix for the right channel.
            right1 = unisonMix(o1, up1, down1, c.centreWeight, c.farWeight, c.nearWeight, c.unisonNorm);
            right2 = unisonMix(o2, up2, down2, c.centreWeight, c.farWeight, c.nearWeight, c.unisonNorm);
        }

        // A source at or below silentLevel skips its waveform; its phase still advanced above.
        const float x3 =
            p.osc3Level > silentLevel ? p.osc3Level * oscWave(p.osc3Wave, phase3, c.dt3, pw) : 0.0f;
        const float xs = p.subLevel > silentLevel ? p.subLevel * subOscillator(subPhase) : 0.0f;
        float xn = 0.0f;
        if (p.noiseLevel > silentLevel)
        {
            // A 32-bit linear congruential step shared by reference across voices, so render order
            // changes each voice's noise; bits 8..23 give 0..65535.
            seed = seed * 1664525u + 1013904223u;
            xn = p.noiseLevel * noiseValue((float)((seed >> 8) & 0xFFFFu));
        }
        const float e = x3 + xs + xn;

        const float inL = ladderInput(left1, left2, e, p.osc1Level, p.osc2Level, c.inGain);
        const float yL = ladderL.process(inL, c.g, c.k, p.filterMode) * c.outComp;
        float yR = yL;
        if (unison)
        {
            const float inR = ladderInput(right1, right2, e, p.osc1Level, p.osc2Level, c.inGain);
            // Only in unison; otherwise yR copies yL and ladderR's state is left untouched.
            yR = ladderR.process(inR, c.g, c.k, p.filterMode) * c.outComp;
        }

        // Adds rather than stores, so voices sum into the same buffers.
        left[i] += yL * (a * c.gain);
        right[i] += yR * (a * c.gain);
    }

    // Checked after the loop, so the whole sub-block renders before the voice is cleared.
    if (ampStage == Idle)
        silence();
}

void Voice::applyGlide(const VoiceCtx& ctx) noexcept
{
    // Example: coefficient 0.2 moves freq from 200 to 240 toward 400; with both coefficients 0, gc
    // is 1 and freq lands on the target.
    const float gc = glideCoef > 0.0f ? glideCoef : (ctx.glideCoef > 0.0f ? ctx.glideCoef : 1.0f);
    freq = freq + (targetFreq - freq) * gc;
}

void Voice::silence() noexcept
{
    active = false;
    gate = false;
    sustained = false;
    ampStage = Idle;
    ampLevel = 0.0f;
    filtStage = Idle;
    filtLevel = 0.0f;
    // Zero-state ladders keep a later start from carrying old filter energy.
    ladderL = Ladder{};
    ladderR = Ladder{};
}

} // namespace morvek
