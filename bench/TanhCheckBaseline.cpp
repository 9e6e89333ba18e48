#include "bench/TanhCheckLanes.h"
#include "engine/dsp/Tanh.h"

#include <cstring>

namespace tanhcheck
{
// The same text for both builds; TanhCheckAvx2.cpp includes it for AVX2.
#ifndef TANH_CHECK_NAME
#define TANH_CHECK_NAME baseline
#endif
// Eight lanes where the file is built for AVX2, two registers of four otherwise.
void TANH_CHECK_NAME(const float* in, float* out)
{
#ifdef __AVX2__
    constexpr int width = 8;
#else
    constexpr int width = 4;
#endif
    for (int part = 0; part < 8; part += width)
    {
        morvek::tanhLanes::Lanes<width>::F x;
        std::memcpy(&x, in + part, sizeof x);
        x = morvek::tanhLanes::tanhOfPositive<width>(x);
        std::memcpy(out + part, &x, sizeof x);
    }
}
} // namespace tanhcheck
