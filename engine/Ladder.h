#pragma once

#include "SynthParams.h"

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

} // namespace morvek
