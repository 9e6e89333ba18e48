#pragma once

// The lane tanh of Tanh.h on eight floats, from a baseline source and from one
// built for AVX2.
namespace tanhcheck
{
void baseline(const float* in, float* out);
void avx2(const float* in, float* out);
} // namespace tanhcheck
