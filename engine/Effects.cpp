/*
 * Copies the left and right mix into the output buffer, the right only when it has a second
 * channel.
 */
#include "SynthEngine.h"

namespace morvek
{

void SynthEngine::processEffects(juce::AudioBuffer<float>& buffer, int numSamples, const SynthParams&,
                                 const Transport&) noexcept
{
    buffer.copyFrom(0, 0, mixL.data(), numSamples);
    if (buffer.getNumChannels() > 1)
        buffer.copyFrom(1, 0, mixR.data(), numSamples);
}

} // namespace morvek
