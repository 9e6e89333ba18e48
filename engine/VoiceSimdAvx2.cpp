// Eight voices per register with AVX2. This file alone is compiled for AVX2
// (without FMA, so that no product is fused into a sum); the engine calls it
// only after checking the processor.

#include "VoiceSimdKernel.h"

#include <immintrin.h>

namespace morvek
{

namespace
{
struct Mask8
{
    __m256 m;
};

struct Int8
{
    __m256i v;

    Int8() = default;
    Int8(__m256i x) : v(x) {}
    Int8(int32_t x) : v(_mm256_set1_epi32(x)) {}
    static Int8 load(const int32_t* p) noexcept
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    void store(int32_t* p) const noexcept { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

struct Float8
{
    using Int = Int8;
    static constexpr int width = 8;

    __m256 v;

    Float8() = default;
    Float8(__m256 x) : v(x) {}
    Float8(float x) : v(_mm256_set1_ps(x)) {}
    static Float8 load(const float* p) noexcept { return _mm256_load_ps(p); }
    void store(float* p) const noexcept { _mm256_store_ps(p, v); }
};

Float8 operator+(Float8 a, Float8 b) noexcept
{
    return _mm256_add_ps(a.v, b.v);
}
Float8 operator-(Float8 a, Float8 b) noexcept
{
    return _mm256_sub_ps(a.v, b.v);
}
Float8 operator*(Float8 a, Float8 b) noexcept
{
    return _mm256_mul_ps(a.v, b.v);
}
Float8 operator/(Float8 a, Float8 b) noexcept
{
    return _mm256_div_ps(a.v, b.v);
}
Float8 operator-(Float8 a) noexcept
{
    return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f));
}
// Ordered, quiet comparisons: false when either side is NaN, as in C++.
Mask8 operator<(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
Mask8 operator>(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
Mask8 operator>=(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
Mask8 operator&(Mask8 a, Mask8 b) noexcept
{
    return {_mm256_and_ps(a.m, b.m)};
}

Float8 select(Mask8 m, Float8 a, Float8 b) noexcept
{
    return _mm256_blendv_ps(b.v, a.v, m.m);
}

Int8 select(Mask8 m, Int8 a, Int8 b) noexcept
{
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), m.m));
}

Mask8 equals(Int8 a, Int8 b) noexcept
{
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
}
Float8 abs(Float8 a) noexcept
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v);
}

// maxps(lo, x) is lo > x ? lo : x and minps(hi, y) is hi < y ? hi : y, which is
// std::clamp's choice for every x, NaN and signed zeros included.
Float8 clamp(Float8 x, Float8 lo, Float8 hi) noexcept
{
    return _mm256_min_ps(hi.v, _mm256_max_ps(lo.v, x.v));
}

Int8 lcgStep(Int8 s) noexcept
{
    return _mm256_add_epi32(_mm256_mullo_epi32(s.v, _mm256_set1_epi32(1664525)),
                            _mm256_set1_epi32(1013904223));
}

Float8 noiseBits(Int8 s) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s.v, 8), _mm256_set1_epi32(0xFFFF)));
}
} // namespace

void renderLanesAvx2(VoiceLanes& lanes, const LaneParams& params, int numSamples) noexcept
{
    lanes::render<Float8, 1>(lanes, params, numSamples);
}

} // namespace morvek
