#pragma once

#include "engine/voice/Voice.h"

namespace morvek
{

// How the voices of a sub-block are rendered. Every path gives the same bits;
// they differ only in speed and in the processors that can run them.
enum class VoicePath
{
    Auto,   // the fastest that this processor runs
    Scalar, // one voice after the other through Voice::render
    Sse2,   // four voices side by side (x86-64)
    Avx2    // eight voices side by side (x86-64 processors with AVX2)
};

// Whether this build on this processor can run the path; Auto and Scalar always
// can. Any thread.
bool voicePathAvailable(VoicePath path) noexcept;

// The path that Auto stands for here. Any thread.
VoicePath bestVoicePath() noexcept;

// Renders one sub-block of every active voice of voices[0, count): the same
// samples added into left and right, the same voice state afterwards and the
// same noise draws as calling Voice::render on each active voice in index
// order. A path this processor cannot run falls back to the best it can.
// Audio thread only: no allocation, no lock.
void renderVoices(Voice* voices, int count, float* left, float* right, VoiceCtx& ctx, unsigned& seed,
                  VoicePath path) noexcept;
// The same, with the shared coefficients through memo.
void renderVoices(Voice* voices, int count, float* left, float* right, VoiceCtx& ctx, unsigned& seed,
                  VoicePath path, SubBlockMemo& memo) noexcept;

} // namespace morvek
