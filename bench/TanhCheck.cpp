// morvek-tanh-check: the limiter's lane tanh (engine/Tanh.h) against std::tanh
// for every positive float and +infinity, in the baseline build and the AVX2
// one, with denormals kept and flushed (as the audio thread runs). Prints the
// first differences and exits 1 if there is any. Takes a minute or two; run it
// on each new C library or compiler.

#include "bench/TanhCheckLanes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <xmmintrin.h>

namespace
{
uint64_t countDifferences(const char* what, void (*lanes)(const float*, float*))
{
    uint64_t differences = 0;
    // Every bit pattern from the smallest positive float to infinity, eight at
    // a time (0x7f800000 is a multiple of eight: the last group ends on it).
    for (uint32_t first = 1; first <= 0x7f800000u - 7; first += 8)
    {
        float in[8], out[8];
        for (uint32_t j = 0; j < 8; ++j)
        {
            const uint32_t b = first + j;
            std::memcpy(&in[j], &b, sizeof b);
        }
        lanes(in, out);
        for (int j = 0; j < 8; ++j)
        {
            const float expected = std::tanh(in[j]);
            if (std::memcmp(&expected, &out[j], sizeof expected) != 0 && differences++ < 10)
                std::printf("%s: tanh(%a) gives %a, std::tanh %a\n", what, (double)in[j], (double)out[j],
                            (double)expected);
        }
    }
    std::printf("%s: %llu differences\n", what, (unsigned long long)differences);
    return differences;
}
} // namespace

int main()
{
    uint64_t differences = countDifferences("baseline", tanhcheck::baseline);
    if (__builtin_cpu_supports("avx2"))
        differences += countDifferences("AVX2", tanhcheck::avx2);
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush denormals to zero, and treat them as zero
    differences += countDifferences("baseline, denormals flushed", tanhcheck::baseline);
    return differences == 0 ? 0 : 1;
}
