#pragma once

#include <algorithm>

namespace morvek
{

// std::clamp for one value: the float form of the lane clamp, so that the
// formulas written over a sample type read the same for a value and a register.
inline float clamp(float x, float lo, float hi) noexcept
{
    return std::clamp(x, lo, hi);
}

// Rational tanh approximation on x clamped to +-3, reaching exactly +-1 there.
// Used by the voice, the ladder and the effects, for one value (F = float) or
// a register of lanes with the same operations in the same order. Any thread.
template <class F> [[gnu::always_inline]] inline F softClip(F x) noexcept
{
    x = clamp(x, F(-3.0f), F(3.0f));
    const F x2 = x * x;
    return x * (F(27.0f) + x2) / (F(27.0f) + F(9.0f) * x2);
}

} // namespace morvek
