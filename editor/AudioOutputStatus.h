#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace morvek::ui
{

// Whether the standalone application plays through no audio device (none
// found, none chosen, or the chosen one stopped): the panel then says where to
// choose one. Always false in a plug-in host. Message thread.
bool standaloneLacksAudioOutput(const juce::AudioProcessor& processor);

// What the panel shows meanwhile.
juce::String noAudioOutputLine();

} // namespace morvek::ui
