#pragma once

#include "engine/SynthParams.h"
#include "engine/dsp/SoftClip.h"

namespace morvek
{

// Four-stage saturating ladder run at twice the sample rate (two sub-steps per
// call). One state feeds four responses; the mode only picks the output.
// Invariant: sat[i] == softClip(stage[i]) after every call. The zero state is
// the reset state.
// Threads: audio thread only.
struct Ladder
{
    float stage[4] = {};
    float sat[4] = {};
    float prevIn = 0.0f;

    // g: one-pole coefficient per sub-step (0..1); k: feedback gain (0..3.96);
    // mode: LP24, LP12, BP; anything else HP.
    float process(float in, float g, float k, FilterMode mode) noexcept;
};

// Ladder::process over a sample type F: one ladder (F = float) or one per lane
// (F = a register). fill(0) to fill(3) run between the links of the chain:
// independent work that a processor can do while the chain waits on its
// divisions. Pure apart from the state it is given.
template <class F, class Fill>
[[gnu::always_inline]] inline F ladderStep(F (&stage)[4], F (&sat)[4], F& prevIn, F in, F g, F k,
                                           FilterMode mode, Fill&& fill) noexcept
{
    // First sub-step: the input half way between the previous sample and this
    // one. Halving is exact, so the product is the quotient by two.
    const F x = softClip((prevIn + in) * F(0.5f) - k * stage[3]);
    const F a0 = stage[0] + g * (x - sat[0]);
    fill(0);
    const F ta0 = softClip(a0);
    const F a1 = stage[1] + g * (ta0 - sat[1]);
    const F ta1 = softClip(a1);
    const F a2 = stage[2] + g * (ta1 - sat[2]);
    fill(1);
    const F ta2 = softClip(a2);
    const F a3 = stage[3] + g * (ta2 - sat[3]);

    // Second sub-step: the input at this sample, feedback from the first sub-step.
    const F y = softClip(in - k * a3);
    const F b0 = a0 + g * (y - ta0);
    fill(2);
    const F tb0 = softClip(b0);
    const F b1 = a1 + g * (tb0 - ta1);
    const F tb1 = softClip(b1);
    const F b2 = a2 + g * (tb1 - ta2);
    fill(3);
    const F tb2 = softClip(b2);
    const F b3 = a3 + g * (tb2 - softClip(a3));

    stage[0] = b0;
    stage[1] = b1;
    stage[2] = b2;
    stage[3] = b3;
    sat[0] = tb0;
    sat[1] = tb1;
    sat[2] = tb2;
    sat[3] = softClip(b3);
    prevIn = in;

    switch (mode)
    {
        case FilterMode::LP24:
            return b3;
        case FilterMode::LP12:
            return b1;
        case FilterMode::BP:
            return F(2.0f) * (b1 - b3);
        default:
            return y - F(4.0f) * b0 + F(6.0f) * b1 - F(4.0f) * b2 + b3;
    }
}

} // namespace morvek
