#pragma once

namespace morvek
{

// Chooses a where m holds, else b: the float form of the lane blend, so that
// sinCycle reads the same for one value and for a register of lanes.
inline float select(bool m, float a, float b) noexcept
{
    return m ? a : b;
}

// Minimax coefficients for sin(2*pi*q) = q * (s1 + q^2 * (s3 + q^2 * (s5 + q^2 * s7)))
// and cos(2*pi*r) = 1 + r^2 * (c2 + r^2 * (c4 + r^2 * (c6 + r^2 * c8))) on [0, 1/8].
namespace sinCycleCoefs
{
constexpr float s1 = 6.283185005f;
constexpr float s3 = -41.34162903f;
constexpr float s5 = 81.58812714f;
constexpr float s7 = -75.24006653f;
constexpr float c2 = -19.73920822f;
constexpr float c4 = 64.93932343f;
constexpr float c6 = -85.44374084f;
constexpr float c8 = 59.24596405f;
} // namespace sinCycleCoefs

// sin(2*pi*t) for a phase t in [0, 1), within 1e-7 of the exact value. It has
// no branch and no library call, so the per-voice renderer (F = float) and the
// lane renderers (F = a register of lanes) run the same operations in the same
// order and agree to the bit, which std::sin and a vector sine would not.
// Pure; any thread.
template <class F> F sinCycle(F t) noexcept
{
    // Fold onto the first quarter cycle, q in [0, 1/4]. Both subtractions are
    // exact, so the fold adds no error.
    const auto upperHalf = t >= F(0.5f);
    const F h = select(upperHalf, t - F(0.5f), t);
    const F q = select(h > F(0.25f), F(0.5f) - h, h);

    // Near its peak the sine is evaluated as a cosine around the quarter cycle:
    // 1 plus a small correction keeps the last bits that a long odd series
    // summing to about 1 would lose.
    using namespace sinCycleCoefs;
    const F q2 = q * q;
    const F nearZero = q * F(s1) + (q * q2) * ((F(s7) * q2 + F(s5)) * q2 + F(s3));
    const F r = F(0.25f) - q;
    const F r2 = r * r;
    const F nearPeak = F(1.0f) + r2 * (((F(c8) * r2 + F(c6)) * r2 + F(c4)) * r2 + F(c2));
    const F v = select(q > F(0.125f), nearPeak, nearZero);
    return select(upperHalf, -v, v);
}

} // namespace morvek
