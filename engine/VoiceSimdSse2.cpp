// Four voices per register with SSE2, the x86-64 baseline.

#include "VoiceSimdKernel.h"

#include <emmintrin.h>

namespace morvek
{

namespace
{
struct Mask4
{
    __m128 m;
};

struct Int4
{
    __m128i v;

    Int4() = default;
    Int4(__m128i x) : v(x) {}
    Int4(int32_t x) : v(_mm_set1_epi32(x)) {}
    // p must be 16-byte aligned, as _mm_load_si128 requires; the store below has the same
    // requirement, and so do Float4's load and store.
    static Int4 load(const int32_t* p) noexcept
    {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    }
    void store(int32_t* p) const noexcept { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

struct Float4
{
    using Int = Int4;
    static constexpr int width = 4;

    __m128 v;

    Float4() = default;
    Float4(__m128 x) : v(x) {}
    Float4(float x) : v(_mm_set1_ps(x)) {}
    static Float4 load(const float* p) noexcept { return _mm_load_ps(p); }
    void store(float* p) const noexcept { _mm_store_ps(p, v); }
};

Float4 operator+(Float4 a, Float4 b) noexcept
{
    return _mm_add_ps(a.v, b.v);
}
Float4 operator-(Float4 a, Float4 b) noexcept
{
    return _mm_sub_ps(a.v, b.v);
}
Float4 operator*(Float4 a, Float4 b) noexcept
{
    return _mm_mul_ps(a.v, b.v);
}
Float4 operator/(Float4 a, Float4 b) noexcept
{
    return _mm_div_ps(a.v, b.v);
}
Float4 operator-(Float4 a) noexcept
{
    // XOR with -0.0f flips only the sign bit, so 0 becomes -0 and NaN stays NaN, the same bits as
    // scalar unary minus.
    return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f));
}
Mask4 operator<(Float4 a, Float4 b) noexcept
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
Mask4 operator>(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}
Mask4 operator>=(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpge_ps(a.v, b.v)};
}
Mask4 operator&(Mask4 a, Mask4 b) noexcept
{
    return {_mm_and_ps(a.m, b.m)};
}

Float4 select(Mask4 m, Float4 a, Float4 b) noexcept
{
    // Lanes come from a only where the mask lane is all ones, which is what the comparisons
    // produce.
    return _mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v));
}

Int4 select(Mask4 m, Int4 a, Int4 b) noexcept
{
    const __m128i mi = _mm_castps_si128(m.m);
    return _mm_or_si128(_mm_and_si128(mi, a.v), _mm_andnot_si128(mi, b.v));
}

Mask4 equals(Int4 a, Int4 b) noexcept
{
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))};
}
Float4 abs(Float4 a) noexcept
{
    // Clearing the sign bit gives |a| for every value, -0 and NaN included.
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v);
}

// maxps(lo, x) is lo > x ? lo : x and minps(hi, y) is hi < y ? hi : y, which is
// std::clamp's choice for every x, NaN and signed zeros included.
Float4 clamp(Float4 x, Float4 lo, Float4 hi) noexcept
{
    return _mm_min_ps(hi.v, _mm_max_ps(lo.v, x.v));
}

// 32-bit products modulo 2^32 from SSE2's two 64-bit products of even lanes.
Int4 lcgStep(Int4 s) noexcept
{
    const __m128i a = _mm_set1_epi32(1664525);
    // _mm_mul_epu32 multiplies only lanes 0 and 2, so the 64-bit shift below moves lanes 1 and 3
    // into those slots for a second multiply.
    const __m128i even = _mm_mul_epu32(s.v, a);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s.v, 32), a);
    // Each shuffle gathers the low 32 bits of its two products into lanes 0 and 1, and unpacklo
    // interleaves them back to the order s0, s1, s2, s3.
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(product, _mm_set1_epi32(1013904223));
}

Float4 noiseBits(Int4 s) noexcept
{
    // Keeps state bits 8 to 23, a value from 0 to 65535, which converts to float exactly.
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s.v, 8), _mm_set1_epi32(0xFFFF)));
}
} // namespace

void renderLanesSse2(VoiceLanes& lanes, const LaneParams& params, int numSamples, int numGroups) noexcept
{
    // A numGroups of 1 or less, zero and negative included, takes the second instantiation.
    if (numGroups > 1)
        lanes::render<Float4, 2>(lanes, params, numSamples);
    else
        lanes::render<Float4, 1>(lanes, params, numSamples);
}

} // namespace morvek
