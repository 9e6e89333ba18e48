#pragma once

// Whether this processor can run the AVX2 code the build compiled into the
// engine (MORVEK_VOICE_LANES marks an x86-64 build with its lane kernels).
// Any thread: the C runtime fills the table it reads before main.

namespace morvek
{

inline bool avx2Usable() noexcept
{
#ifdef MORVEK_VOICE_LANES
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace morvek
