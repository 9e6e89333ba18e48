// morvek-tanh-check: the limiter's four-lane tanh against std::tanh for every
// positive float and +infinity. Prints the first differences and exits 1 if
// there is any. Takes a few seconds; run it on each new C library or compiler.

#include "engine/Tanh.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
#ifdef __SSE2__
    uint64_t differences = 0;
    // Every bit pattern from the smallest positive float to infinity, four at
    // a time (0x7f800000 is a multiple of four: the last group ends on it).
    for (uint32_t first = 1; first <= 0x7f800000u - 3; first += 4)
    {
        alignas(16) float in[4], out[4];
        for (uint32_t j = 0; j < 4; ++j)
        {
            const uint32_t b = first + j;
            std::memcpy(&in[j], &b, sizeof b);
        }
        _mm_store_ps(out, morvek::tanhOfPositive(_mm_load_ps(in)));
        for (int j = 0; j < 4; ++j)
        {
            const float expected = std::tanh(in[j]);
            if (std::memcmp(&expected, &out[j], sizeof expected) != 0 && differences++ < 10)
                std::printf("tanh(%a): %a, std::tanh %a\n", (double)in[j], (double)out[j], (double)expected);
        }
    }
    const float inf = INFINITY;
    alignas(16) float out[4];
    _mm_store_ps(out, morvek::tanhOfPositive(_mm_set1_ps(inf)));
    if (out[0] != std::tanh(inf))
        ++differences;
    std::printf("%llu differences\n", (unsigned long long)differences);
    return differences == 0 ? 0 : 1;
#else
    std::printf("no SSE2 lanes in this build\n");
    return 0;
#endif
}
