#pragma once

// The reverb combs' filters and writes over a run of samples, W combs side by
// side and W samples at a time, written once for every lane width: the
// baseline build runs it four wide, the AVX2 build eight wide. Each lane runs
// its comb's operations in Reverb::step's order, so the bits are step's.
// Audio thread only (pure apart from the lines and filters it writes).

#include "engine/dsp/LaneVectors.h"

#ifdef __SSE2__
#include <xmmintrin.h>
#endif
#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace morvek
{

namespace reverbLanes
{
constexpr int numCombs = 16; // both channels' eight

#ifdef __SSE2__
// Rows r[j] of W values become columns: afterwards r[t] holds what was element
// t of every row.
[[gnu::always_inline]] inline void transpose(simd::Lanes<4>::F (&r)[4]) noexcept
{
    __m128 r0 = r[0], r1 = r[1], r2 = r[2], r3 = r[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    r[0] = r0;
    r[1] = r1;
    r[2] = r2;
    r[3] = r3;
}
#endif

#ifdef __AVX2__
[[gnu::always_inline]] inline void transpose(simd::Lanes<8>::F (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}
#endif

// juce::Reverb's guard against denormals, kept for the same bits.
template <class F> [[gnu::always_inline]] inline F undenormalise(F x) noexcept
{
    x = x + 0.1f;
    x = x - 0.1f;
    return x;
}

// lines[j] is comb j's line at the run's start, last[j] its filter state; the
// run's samples from `from` on, up to n. Returns where it stopped: the last
// whole group of W samples.
template <int W>
int combRecurrence(float* const* lines, float* const* last, const float* input, int from, int n, float damp,
                   float fb) noexcept
{
    using F = typename simd::Lanes<W>::F;
    const F keep = simd::splat<F>(1.0f - damp), dampV = simd::splat<F>(damp), fbV = simd::splat<F>(fb);
    constexpr int groups = numCombs / W;
    F filters[groups];
    for (int g = 0; g < groups; ++g)
        for (int c = 0; c < W; ++c)
            filters[g][c] = *last[W * g + c];
    int i = from;
    for (; i + W <= n; i += W)
        for (int g = 0; g < groups; ++g)
        {
            float* const* l = lines + W * g;
            F rows[W];
            for (int c = 0; c < W; ++c)
                rows[c] = simd::loadFrom<F>(l[c] + i);
            transpose(rows);
            for (int t = 0; t < W; ++t)
            {
                filters[g] = undenormalise(rows[t] * keep + filters[g] * dampV);
                rows[t] = undenormalise(simd::splat<F>(input[i + t]) + filters[g] * fbV);
            }
            transpose(rows);
            for (int c = 0; c < W; ++c)
                simd::storeTo(l[c] + i, rows[c]);
        }
    for (int g = 0; g < groups; ++g)
        for (int c = 0; c < W; ++c)
            *last[W * g + c] = filters[g][c];
    return i;
}
} // namespace reverbLanes

// reverbLanes::combRecurrence<8> compiled for AVX2, from the run's start; only
// on x86-64 where the processor has AVX2. Audio thread only.
int combRecurrenceAvx2(float* const* lines, float* const* last, const float* input, int n, float damp,
                       float fb) noexcept;

} // namespace morvek
