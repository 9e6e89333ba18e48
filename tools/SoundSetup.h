#pragma once

#include "tools/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvek::render
{

// Gives the processor its sound as a host and its user would, in this order:
// the program (--program, --preset or --preset-file), the state block, the sound slot,
// the parameter settings, the pattern. Throws UsageError for a name, file or text that cannot be used.
void applySound(juce::AudioProcessor& processor, const RenderOptions& options);

// The real value of parameter `id`, read through its parameter object.
// Throws UsageError for an unknown ID.
float parameterValue(juce::AudioProcessor& processor, const juce::String& id);

} // namespace morvek::render
