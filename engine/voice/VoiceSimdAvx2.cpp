// Eight voices per register with AVX2. This file alone is compiled for AVX2
// (without FMA, so that no product is fused into a sum); the engine calls it
// only after checking the processor.

#include "engine/dsp/LaneRegisters.h"
#include "engine/voice/VoiceSimdKernel.h"

namespace morvek
{

void renderLanesAvx2(VoiceLanes& lanes, const LaneParams& params, int numSamples) noexcept
{
    lanes::render<Float8, 1>(lanes, params, numSamples);
}

} // namespace morvek
