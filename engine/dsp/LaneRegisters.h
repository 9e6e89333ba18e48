#pragma once

// The register types that the voices' lane code runs on, gathered in one
// place: four float lanes (SSE2, the x86-64 baseline) and eight (AVX2), with
// the masks and integers their formulas need. Each operation is the IEEE
// single-precision one of the scalar code, lane by lane, so that every type
// gives the scalar bits.
//
// Everything here lies in an unnamed namespace: each source file that includes
// it gets its own copy, compiled for that file's instruction set, so code
// compiled for AVX2 can never stand in for the baseline's. The AVX2 types exist
// only where the file is compiled for AVX2 (without FMA, so that no product is
// fused into a sum).

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace morvek
{
namespace
{
#ifdef __SSE2__
// Four voices per register.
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

inline Float4 operator+(Float4 a, Float4 b) noexcept
{
    return _mm_add_ps(a.v, b.v);
}
inline Float4 operator-(Float4 a, Float4 b) noexcept
{
    return _mm_sub_ps(a.v, b.v);
}
inline Float4 operator*(Float4 a, Float4 b) noexcept
{
    return _mm_mul_ps(a.v, b.v);
}
inline Float4 operator/(Float4 a, Float4 b) noexcept
{
    return _mm_div_ps(a.v, b.v);
}
inline Float4 operator-(Float4 a) noexcept
{
    return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f));
}
inline Mask4 operator<(Float4 a, Float4 b) noexcept
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 operator>(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Mask4 operator>=(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline Mask4 operator&(Mask4 a, Mask4 b) noexcept
{
    return {_mm_and_ps(a.m, b.m)};
}

inline Float4 select(Mask4 m, Float4 a, Float4 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(m.m, a.v), _mm_andnot_ps(m.m, b.v));
}

inline Int4 select(Mask4 m, Int4 a, Int4 b) noexcept
{
    const __m128i mi = _mm_castps_si128(m.m);
    return _mm_or_si128(_mm_and_si128(mi, a.v), _mm_andnot_si128(mi, b.v));
}

inline Mask4 equals(Int4 a, Int4 b) noexcept
{
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))};
}
inline Float4 abs(Float4 a) noexcept
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v);
}

// maxps(lo, x) is lo > x ? lo : x and minps(hi, y) is hi < y ? hi : y, which is
// std::clamp's choice for every x, NaN and signed zeros included.
inline Float4 clamp(Float4 x, Float4 lo, Float4 hi) noexcept
{
    return _mm_min_ps(hi.v, _mm_max_ps(lo.v, x.v));
}

// 32-bit products modulo 2^32 from SSE2's two 64-bit products of even lanes.
inline Int4 lcgStep(Int4 s) noexcept
{
    const __m128i a = _mm_set1_epi32(1664525);
    const __m128i even = _mm_mul_epu32(s.v, a);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s.v, 32), a);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(product, _mm_set1_epi32(1013904223));
}

inline Float4 noiseBits(Int4 s) noexcept
{
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s.v, 8), _mm_set1_epi32(0xFFFF)));
}
#endif

#ifdef __AVX2__
// Eight voices per register.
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

inline Float8 operator+(Float8 a, Float8 b) noexcept
{
    return _mm256_add_ps(a.v, b.v);
}
inline Float8 operator-(Float8 a, Float8 b) noexcept
{
    return _mm256_sub_ps(a.v, b.v);
}
inline Float8 operator*(Float8 a, Float8 b) noexcept
{
    return _mm256_mul_ps(a.v, b.v);
}
inline Float8 operator/(Float8 a, Float8 b) noexcept
{
    return _mm256_div_ps(a.v, b.v);
}
inline Float8 operator-(Float8 a) noexcept
{
    return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f));
}
// Ordered, quiet comparisons: false when either side is NaN, as in C++.
inline Mask8 operator<(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask8 operator>(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask8 operator>=(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask8 operator&(Mask8 a, Mask8 b) noexcept
{
    return {_mm256_and_ps(a.m, b.m)};
}

inline Float8 select(Mask8 m, Float8 a, Float8 b) noexcept
{
    return _mm256_blendv_ps(b.v, a.v, m.m);
}

inline Int8 select(Mask8 m, Int8 a, Int8 b) noexcept
{
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), m.m));
}

inline Mask8 equals(Int8 a, Int8 b) noexcept
{
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
}
inline Float8 abs(Float8 a) noexcept
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v);
}

// maxps(lo, x) is lo > x ? lo : x and minps(hi, y) is hi < y ? hi : y, which is
// std::clamp's choice for every x, NaN and signed zeros included.
inline Float8 clamp(Float8 x, Float8 lo, Float8 hi) noexcept
{
    return _mm256_min_ps(hi.v, _mm256_max_ps(lo.v, x.v));
}

inline Int8 lcgStep(Int8 s) noexcept
{
    return _mm256_add_epi32(_mm256_mullo_epi32(s.v, _mm256_set1_epi32(1664525)),
                            _mm256_set1_epi32(1013904223));
}

inline Float8 noiseBits(Int8 s) noexcept
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(s.v, 8), _mm256_set1_epi32(0xFFFF)));
}
#endif
} // namespace
} // namespace morvek
