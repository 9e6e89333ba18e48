#pragma once

// Vectors of W float or int32 lanes on GCC's vector types, whose + - * / and
// comparisons are the scalar operations lane by lane, so that one text written
// over them serves every register width a source file is compiled for (four
// lanes for SSE2, eight for AVX2) and gives the scalar code's bits.
//
// The functions are inline and each including source compiles its own copy:
// code built for AVX2 stays in the files built for it (always_inline, so that
// no out-of-line copy built for one instruction set is called from another).
// Pure; any thread.

#include <cstdint>
#include <cstring>

namespace morvek::simd
{

template <int W> struct Lanes
{
    typedef float F __attribute__((vector_size(4 * W)));
    typedef int32_t I __attribute__((vector_size(4 * W)));
};

template <class V, class T> [[gnu::always_inline]] inline V splat(T x) noexcept
{
    return V{} + x;
}

// W floats from p or to p, unaligned.
template <class V> [[gnu::always_inline]] inline V loadFrom(const float* p) noexcept
{
    V x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

template <class V> [[gnu::always_inline]] inline void storeTo(float* p, V x) noexcept
{
    std::memcpy(p, &x, sizeof x);
}

// The bits of a as a float vector, and back.
template <class F, class I> [[gnu::always_inline]] inline F asFloat(I a) noexcept
{
    return (F)a;
}

template <class I, class F> [[gnu::always_inline]] inline I asInt(F a) noexcept
{
    return (I)a;
}

// Where mask (all ones or zero per lane) is set, a; elsewhere b.
template <class F, class I> [[gnu::always_inline]] inline F choose(I mask, F a, F b) noexcept
{
    return asFloat<F>((asInt<I>(a) & mask) | (asInt<I>(b) & ~mask));
}

// std::clamp(x, lo, hi) of each lane: x < lo ? lo : (hi < x ? hi : x), NaN
// and signed zeros included. That is lo > x ? lo : x, then hi < y ? hi : y:
// exactly the processor's max and min with these operands, which the
// compiler does not find on its own.
template <class F> [[gnu::always_inline]] inline F clamp(F x, F lo, F hi) noexcept
{
#ifdef __AVX__
    if constexpr (sizeof(F) == 32)
        return __builtin_ia32_minps256(hi, __builtin_ia32_maxps256(lo, x));
#endif
#ifdef __SSE__
    if constexpr (sizeof(F) == 16)
        return __builtin_ia32_minps(hi, __builtin_ia32_maxps(lo, x));
#endif
    const F low = lo > x ? lo : x;
    return hi < low ? hi : low;
}

} // namespace morvek::simd
