#pragma once

// std::tanh of four positive floats at once, with the bits of this system's C
// library (Debian 12's glibc: tanhf through expm1f, both in single precision).
// Every branch of those functions that a positive argument can take is
// computed in all lanes and the lane's own one is chosen, so each lane runs
// the library's operations in the library's order. morvek-tanh-check compares
// it with std::tanh for every positive float, infinity included; the results
// for other arguments are unspecified. Pure; any thread.

#ifdef __SSE2__
#include <emmintrin.h>

namespace morvek
{

namespace tanhDetail
{
inline __m128 bits(int32_t b) noexcept
{
    return _mm_castsi128_ps(_mm_set1_epi32(b));
}

inline __m128 choose(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 choose(__m128i mask, __m128 a, __m128 b) noexcept
{
    return choose(_mm_castsi128_ps(mask), a, b);
}

// y with k added to its exponent, as the library does on the float's bits.
inline __m128 scaleExponent(__m128 y, __m128i k) noexcept
{
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(y), _mm_slli_epi32(k, 23)));
}

// expm1f of v, for 0 < |v| < 88.7 (the range tanh hands it).
inline __m128 expm1(__m128 v) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128i hx = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    const __m128 sign = _mm_and_ps(v, bits((int32_t)0x80000000u));

    // Argument reduction: v = k ln2 + x + c, with k = 0 for |v| <= ln2 / 2 and
    // k = +-1 up to 1.5 ln2. A product by t = +-1 is exact, so those lanes
    // share the general form.
    const __m128i reduced = _mm_cmpgt_epi32(hx, _mm_set1_epi32(0x3eb17218));
    const __m128i nearOne = _mm_and_si128(reduced, _mm_cmplt_epi32(hx, _mm_set1_epi32(0x3f851592)));
    const __m128 roundHalf = _mm_or_ps(half, sign);
    const __m128i kFar =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.4426950216e+00f), v), roundHalf));
    const __m128i kNear = _mm_or_si128(_mm_set1_epi32(1), _mm_castps_si128(negative)); // 1 or -1
    const __m128i k =
        _mm_and_si128(reduced, _mm_or_si128(_mm_and_si128(nearOne, kNear), _mm_andnot_si128(nearOne, kFar)));
    const __m128 t = _mm_cvtepi32_ps(k);
    const __m128 hi = _mm_sub_ps(v, _mm_mul_ps(t, _mm_set1_ps(6.9313812256e-01f)));
    const __m128 lo = _mm_mul_ps(t, _mm_set1_ps(9.0580006145e-06f));
    const __m128 xr = _mm_sub_ps(hi, lo);
    const __m128 x = choose(reduced, xr, v);
    const __m128 c = _mm_sub_ps(_mm_sub_ps(hi, xr), lo);

    // The primary range.
    const __m128 hfx = _mm_mul_ps(half, x);
    const __m128 hxs = _mm_mul_ps(x, hfx);
    __m128 r1 = _mm_mul_ps(hxs, _mm_set1_ps(-2.0109921195e-07f));
    r1 = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(4.0082177293e-06f), r1));
    r1 = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(-7.9365076090e-05f), r1));
    r1 = _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(1.5873016091e-03f), r1));
    r1 = _mm_add_ps(one, _mm_mul_ps(hxs, _mm_add_ps(_mm_set1_ps(-3.3333335072e-02f), r1)));
    const __m128 t3 = _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(r1, hfx));
    const __m128 e0 =
        _mm_mul_ps(hxs, _mm_div_ps(_mm_sub_ps(r1, t3), _mm_sub_ps(_mm_set1_ps(6.0f), _mm_mul_ps(x, t3))));
    const __m128 atZero = _mm_sub_ps(x, _mm_sub_ps(_mm_mul_ps(x, e0), hxs));

    const __m128 e = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(x, _mm_sub_ps(e0, c)), c), hxs);
    const __m128 atMinusOne = _mm_sub_ps(_mm_mul_ps(half, _mm_sub_ps(x, e)), half);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 atOne = choose(_mm_cmplt_ps(x, _mm_set1_ps(-0.25f)),
                                _mm_mul_ps(_mm_set1_ps(-2.0f), _mm_sub_ps(e, _mm_add_ps(x, half))),
                                _mm_add_ps(one, _mm_mul_ps(two, _mm_sub_ps(x, e))));
    const __m128 atFar = _mm_sub_ps(scaleExponent(_mm_sub_ps(one, _mm_sub_ps(e, x)), k), one);
    const __m128 powMinusK = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(0x7f), k), 23));
    const __m128 belowBits = scaleExponent(_mm_sub_ps(_mm_sub_ps(one, powMinusK), _mm_sub_ps(e, x)), k);
    const __m128 pastBits = scaleExponent(_mm_add_ps(_mm_sub_ps(x, _mm_add_ps(e, powMinusK)), one), k);
    const __m128 atMid = choose(_mm_cmplt_epi32(k, _mm_set1_epi32(23)), belowBits, pastBits);

    const __m128i kIsZero = _mm_cmpeq_epi32(k, _mm_setzero_si128());
    const __m128i kIsMinusOne = _mm_cmpeq_epi32(k, _mm_set1_epi32(-1));
    const __m128i kIsOne = _mm_cmpeq_epi32(k, _mm_set1_epi32(1));
    const __m128i kIsFar =
        _mm_or_si128(_mm_cmplt_epi32(k, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(k, _mm_set1_epi32(56)));
    __m128 r = atMid;
    r = choose(kIsFar, atFar, r);
    r = choose(kIsOne, atOne, r);
    r = choose(kIsMinusOne, atMinusOne, r);
    r = choose(kIsZero, atZero, r);
    // Below 2^-25, v itself.
    return choose(_mm_cmplt_epi32(hx, _mm_set1_epi32(0x33000000)), v, r);
}
} // namespace tanhDetail

// std::tanh of each lane, for lanes holding a positive float or +infinity.
inline __m128 tanhOfPositive(__m128 x) noexcept
{
    using namespace tanhDetail;
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 fromOne = _mm_cmpge_ps(x, one);
    const __m128 twiceX = _mm_mul_ps(two, x);
    // expm1f(2x) from 1 on, expm1f(-2x) below.
    const __m128 t = expm1(choose(fromOne, twiceX, _mm_xor_ps(twiceX, bits((int32_t)0x80000000u))));
    const __m128 d = _mm_add_ps(t, two);
    const __m128 q = _mm_div_ps(choose(fromOne, two, _mm_xor_ps(t, bits((int32_t)0x80000000u))), d);
    __m128 z = choose(fromOne, _mm_sub_ps(one, q), q);
    // Tiny arguments (below 2^-55) give x (1 + x); from 22 on, and at
    // infinity, 1.
    z = choose(_mm_cmplt_ps(x, bits(0x24000000)), _mm_mul_ps(x, _mm_add_ps(one, x)), z);
    return choose(_mm_cmpge_ps(x, _mm_set1_ps(22.0f)), one, z);
}

} // namespace morvek

#endif
