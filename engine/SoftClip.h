#pragma once

#include <algorithm>

namespace morvek
{

// Rational tanh approximation on x clamped to +-3, reaching exactly +-1 there.
// Used by the voice, the ladder and the effects. Any thread.
inline float softClip(float x) noexcept
{
    x = std::clamp(x, -3.0f, 3.0f);
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

} // namespace morvek
