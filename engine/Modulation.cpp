#include "SynthEngine.h"

namespace morvek
{

void SynthEngine::updateControl(VoiceCtx& ctx, int len, float fs, const SynthParams& params,
                                const BlockCoefs& coefs) noexcept
{
    ctx.params = &params;
    ctx.sampleRate = fs;
    ctx.numSamples = len;
    (void) coefs;
}

} // namespace morvek
