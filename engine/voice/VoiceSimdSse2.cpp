// Four voices per register with SSE2, the x86-64 baseline.

#include "engine/dsp/LaneRegisters.h"
#include "engine/voice/VoiceSimdKernel.h"

namespace morvek
{

void renderLanesSse2(VoiceLanes& lanes, const LaneParams& params, int numSamples, int numGroups) noexcept
{
    if (numGroups > 1)
        lanes::render<Float4, 2>(lanes, params, numSamples);
    else
        lanes::render<Float4, 1>(lanes, params, numSamples);
}

} // namespace morvek
