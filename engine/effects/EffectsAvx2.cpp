// The effects' lane code built for AVX2: eight samples, or eight reverb
// combs, per register.

#include "engine/effects/LimiterLanes.h"
#include "engine/effects/ReverbLanes.h"

#include <immintrin.h>

namespace morvek
{

int limitGroupsAvx2(float* left, float* right, const float* gains, int n) noexcept
{
    return limiter::limitGroups<8>(left, right, gains, n);
}

namespace
{
// Rows r[j] of eight values become columns: afterwards r[t] holds what was
// element t of every row.
void transpose(__m256 (&r)[8]) noexcept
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
} // namespace

int combRecurrenceAvx2(float* const* lines, float* const* last, const float* input, int n, float damp,
                       float fb) noexcept
{
    const __m256 keepV = _mm256_set1_ps(1.0f - damp), dampV = _mm256_set1_ps(damp), fbV = _mm256_set1_ps(fb);
    const __m256 tenth = _mm256_set1_ps(0.1f);
    const auto undenormalise = [tenth](__m256 x) { return _mm256_sub_ps(_mm256_add_ps(x, tenth), tenth); };
    constexpr int groups = reverbLanes::numCombs / 8;
    __m256 filters[groups];
    for (int g = 0; g < groups; ++g)
        filters[g] = _mm256_setr_ps(*last[8 * g], *last[8 * g + 1], *last[8 * g + 2], *last[8 * g + 3],
                                    *last[8 * g + 4], *last[8 * g + 5], *last[8 * g + 6], *last[8 * g + 7]);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int g = 0; g < groups; ++g)
        {
            float* const* l = lines + 8 * g;
            __m256 rows[8];
            for (int c = 0; c < 8; ++c)
                rows[c] = _mm256_loadu_ps(l[c] + i);
            transpose(rows);
            for (int t = 0; t < 8; ++t)
            {
                filters[g] = undenormalise(
                    _mm256_add_ps(_mm256_mul_ps(rows[t], keepV), _mm256_mul_ps(filters[g], dampV)));
                rows[t] = undenormalise(
                    _mm256_add_ps(_mm256_set1_ps(input[i + t]), _mm256_mul_ps(filters[g], fbV)));
            }
            transpose(rows);
            for (int c = 0; c < 8; ++c)
                _mm256_storeu_ps(l[c] + i, rows[c]);
        }
    for (int g = 0; g < groups; ++g)
    {
        alignas(32) float values[8];
        _mm256_store_ps(values, filters[g]);
        for (int c = 0; c < 8; ++c)
            *last[8 * g + c] = values[c];
    }
    return i;
}

} // namespace morvek
