#pragma once

// The voice's per-sample formulas, written once over a sample type F: float for
// the per-voice renderer (Voice::render, the reference) and a register of float
// lanes, one voice per lane, for the lane renderers. Both run the same
// operations in the same order and precision and so give the same bits.
// Conditions that may differ between lanes (envelope stages, phase wraps, the
// oscillators' edges) compute both sides and choose; for one value the choice
// is a plain conditional.
//
// A register type F provides F(float), + - * / and unary -, < > >= giving a
// mask, mask & mask, select(mask, a, b), abs and clamp (with std::clamp's
// result for every x, NaN included); its integer lanes I, equals(I, I) and
// select for I. The float forms are below and in FastSin.h and SoftClip.h.
// Pure; any thread.

#include "engine/dsp/FastSin.h"
#include "engine/dsp/SoftClip.h"
#include "engine/voice/Voice.h"

#include <cmath>
#include <cstdint>

#define MORVEK_FORMULA [[gnu::always_inline]] inline

namespace morvek
{

namespace voiceLevels
{
constexpr float maxIncrement = 0.45f;     // cycles per sample
constexpr float silentLevel = 0.0005f;    // osc 3, sub and noise cost nothing below this
constexpr float unisonThreshold = 0.002f; // copies and the right ladder run above this
constexpr float envelopeFloor = 0.0001f;
} // namespace voiceLevels

// The float and int forms of the lane operations.
MORVEK_FORMULA float abs(float x) noexcept
{
    return std::abs(x);
}
MORVEK_FORMULA bool equals(int32_t a, int32_t b) noexcept
{
    return a == b;
}
MORVEK_FORMULA int32_t select(bool m, int32_t a, int32_t b) noexcept
{
    return m ? a : b;
}

// Polynomial correction that rounds off a unit step at phase 0 over one
// increment on each side, removing most of the aliasing of a hard edge. One
// division serves both edges; a phase near neither discards it.
template <class F> MORVEK_FORMULA F polyBlep(F t, F dt) noexcept
{
    const auto rising = t < dt;
    const auto falling = t > F(1.0f) - dt;
    const F u = select(rising, t, t - F(1.0f)) / dt;
    const F atRise = F(2.0f) * u - u * u - F(1.0f);
    const F atFall = u * u + F(2.0f) * u + F(1.0f);
    return select(rising, atRise, select(falling, atFall, F(0.0f)));
}

// kind: a waveform; anything past the triangle is the sine.
template <class F> MORVEK_FORMULA F oscWave(Waveform kind, F t, F dt, float pw) noexcept
{
    switch (kind)
    {
        case Waveform::Saw:
            return (F(2.0f) * t - F(1.0f)) - polyBlep(t, dt);
        case Waveform::Square:
        {
            F t2 = t - F(pw);
            t2 = select(t2 < F(0.0f), t2 + F(1.0f), t2);
            return select(t < F(pw), F(1.0f), F(-1.0f)) + polyBlep(t, dt) - polyBlep(t2, dt);
        }
        case Waveform::Triangle:
            return F(4.0f) * abs(t - F(0.5f)) - F(1.0f);
        default:
            return sinCycle(t);
    }
}

template <class F> MORVEK_FORMULA void advancePhase(F& phase, F dt) noexcept
{
    phase = phase + dt;
    phase = select(phase >= F(1.0f), phase - F(1.0f), phase);
}

struct EnvelopeRates
{
    float attack, decay, release, sustain;
};

// One sample of an envelope. The attack aims past 1 so that it arrives at 1 in
// finite time, steepening toward its end; decay and release are plain
// exponentials. Every stage's update is computed; each voice keeps its own.
// R holds attack, decay, release and sustain, as EnvelopeRates does.
template <class F, class I, class R> MORVEK_FORMULA void stepEnvelope(I& stage, F& level, const R& r) noexcept
{
    using voiceLevels::envelopeFloor;
    const F sustain(r.sustain);
    const F attacked = level + (F(1.25f) - level) * F(r.attack);
    const F decayed = level + (sustain - level) * F(r.decay);
    const F released = level - F(r.release) * level;
    const auto inAttack = equals(stage, I(Attack));
    const auto inDecay = equals(stage, I(Decay));
    const auto inSustain = equals(stage, I(Sustain));
    const auto inRelease = equals(stage, I(Release));
    const auto attackEnds = inAttack & (attacked >= F(1.0f));
    const auto decayEnds = inDecay & (abs(decayed - sustain) < F(envelopeFloor));
    const auto releaseEnds = inRelease & (released < F(envelopeFloor));

    F next(0.0f); // Idle and any unknown stage
    next = select(inAttack, select(attackEnds, F(1.0f), attacked), next);
    next = select(inDecay, select(decayEnds, sustain, decayed), next);
    next = select(inSustain, sustain, next);
    next = select(inRelease, select(releaseEnds, F(0.0f), released), next);
    level = next;

    stage = select(attackEnds, I(Decay), stage);
    stage = select(decayEnds, I(Sustain), stage);
    stage = select(releaseEnds, I(Idle), stage);
}

// A voice's oscillator with its two unison copies, for one channel.
template <class F>
MORVEK_FORMULA F unisonMix(F centre, F up, F down, F centreWeight, F upWeight, F downWeight, F norm) noexcept
{
    return (centreWeight * centre + upWeight * up + downWeight * down) * norm;
}

// The sub oscillator: a sine rounded toward a square.
template <class F> MORVEK_FORMULA F subOscillator(F phase) noexcept
{
    return softClip(F(2.4f) * sinCycle(phase));
}

// Noise in [-1, 1) from 16 bits of the generator, (seed >> 8) & 0xFFFF as a
// float. Dividing by a power of two is exact, so the product is the quotient.
template <class F> MORVEK_FORMULA F noiseValue(F bits) noexcept
{
    return bits * F(1.0f / 32768.0f) - F(1.0f);
}

// One channel into its ladder: both oscillators (each mixed with its copies),
// osc 3, the sub and the noise, with the resonance make-up and drive.
template <class F>
MORVEK_FORMULA F ladderInput(F osc1, F osc2, F extras, F level1, F level2, F inGain) noexcept
{
    return (osc1 * level1 + osc2 * level2 + extras) * F(0.32f) * inGain;
}

} // namespace morvek

#undef MORVEK_FORMULA
