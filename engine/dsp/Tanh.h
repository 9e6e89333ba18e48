#pragma once

// std::tanh of W positive floats at once, with the bits of this system's C
// library (Debian 12's glibc: tanhf through expm1f, both in single precision).
// Every branch of those functions that a positive argument can take is
// computed in all lanes and the lane's own one is chosen, so each lane runs
// the library's operations in the library's order. morvek-tanh-check compares
// it with std::tanh for every positive float, infinity included; the results
// for other arguments are unspecified.
//
// Written on the lane vectors (LaneVectors.h), so that one text serves every
// register width a source file is compiled for. Pure; any thread.

#include "engine/dsp/LaneVectors.h"

#include <cstdint>

namespace morvek::tanhLanes
{

using simd::asFloat;
using simd::asInt;
using simd::choose;
using simd::Lanes;
using simd::splat;

// y with k added to its exponent, as the library does on the float's bits.
template <class F, class I> [[gnu::always_inline]] inline F scaleExponent(F y, I k) noexcept
{
    return asFloat<F>(asInt<I>(y) + (k << 23));
}

// expm1f of v, for 0 < |v| < 88.7 (the range tanh hands it).
template <int W> [[gnu::always_inline]] inline typename Lanes<W>::F expm1(typename Lanes<W>::F v) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const F one = splat<F>(1.0f), half = splat<F>(0.5f);
    const I hx = asInt<I>(v) & 0x7fffffff;
    const I negative = v < 0.0f;

    // Argument reduction: v = k ln2 + x + c, with k = 0 for |v| <= ln2 / 2 and
    // k = +-1 up to 1.5 ln2. A product by t = +-1 is exact, so those lanes
    // share the general form.
    const I reduced = hx > 0x3eb17218;
    const I nearOne = reduced & (hx < 0x3f851592);
    const F roundHalf = choose(negative, splat<F>(-0.5f), half);
    const I kFar = __builtin_convertvector(splat<F>(1.4426950216e+00f) * v + roundHalf, I);
    const I kNear = negative | 1; // 1 or -1
    const I k = reduced & ((nearOne & kNear) | (~nearOne & kFar));
    const F t = __builtin_convertvector(k, F);
    const F hi = v - t * 6.9313812256e-01f;
    const F lo = t * 9.0580006145e-06f;
    const F xr = hi - lo;
    const F x = choose(reduced, xr, v);
    const F c = (hi - xr) - lo;

    // The primary range.
    const F hfx = half * x;
    const F hxs = x * hfx;
    const F r1 =
        one +
        hxs * (-3.3333335072e-02f +
               hxs * (1.5873016091e-03f +
                      hxs * (-7.9365076090e-05f + hxs * (4.0082177293e-06f + hxs * -2.0109921195e-07f))));
    const F t3 = 3.0f - r1 * hfx;
    const F e0 = hxs * ((r1 - t3) / (6.0f - x * t3));
    const F atZero = x - (x * e0 - hxs);

    const F e = (x * (e0 - c) - c) - hxs;
    const F atMinusOne = half * (x - e) - half;
    const F atOne = choose(x < -0.25f, -2.0f * (e - (x + half)), one + 2.0f * (x - e));
    const F atFar = scaleExponent(one - (e - x), k) - one;
    const F powMinusK = asFloat<F>((0x7f - k) << 23);
    const F belowBits = scaleExponent((one - powMinusK) - (e - x), k);
    const F pastBits = scaleExponent((x - (e + powMinusK)) + one, k);
    const F atMid = choose(k < 23, belowBits, pastBits);

    F r = atMid;
    r = choose((k < -1) | (k > 56), atFar, r);
    r = choose(k == 1, atOne, r);
    r = choose(k == -1, atMinusOne, r);
    r = choose(k == 0, atZero, r);
    // Below 2^-25, v itself.
    return choose(hx < 0x33000000, v, r);
}

// std::tanh of each lane, for lanes holding a positive float or +infinity.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::F tanhOfPositive(typename Lanes<W>::F x) noexcept
{
    using F = typename Lanes<W>::F;
    using I = typename Lanes<W>::I;
    const F one = splat<F>(1.0f), two = splat<F>(2.0f);
    const I fromOne = x >= 1.0f;
    const F twiceX = two * x;
    // expm1f(2x) from 1 on, expm1f(-2x) below.
    const F t = expm1<W>(choose(fromOne, twiceX, -twiceX));
    const F d = t + two;
    const F q = choose(fromOne, two, -t) / d;
    F z = choose(fromOne, one - q, q);
    // Tiny arguments (below 2^-55) give x (1 + x); from 22 on, and at
    // infinity, 1.
    z = choose(x < asFloat<F>(splat<I>(0x24000000)), x * (one + x), z);
    return choose(x >= 22.0f, one, z);
}

} // namespace morvek::tanhLanes
