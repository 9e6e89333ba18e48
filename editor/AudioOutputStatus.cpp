/*
 * Decides for the editor whether the standalone build lacks a working audio output, and words the
 * line shown then, preferring a stopped device's own error.
 */
#include "editor/AudioOutputStatus.h"

#if JucePlugin_Build_Standalone
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace morvek::ui
{

#endif

bool standaloneLacksAudioOutput(const juce::AudioProcessor& processor)
{
#if JucePlugin_Build_Standalone
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return false;
    // No holder gives false; otherwise a missing device, a stopped one, or one with no active
    // output channels gives true.
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        return device == nullptr || !device->isPlaying() || device->getActiveOutputChannels().isZero();
    }
#else
    juce::ignoreUnused(processor);
#endif
    return false;
}

juce::String noAudioOutputLine()
{
    // The suffix is built from UTF-8 bytes and ends both messages.
    const juce::String where(
        juce::CharPointer_UTF8(" \xe2\x80\x94 Options \xe2\x86\x92 Audio/MIDI Settings"));
#if JucePlugin_Build_Standalone
    // A device that stopped by itself says why (the JACK server went away).
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        if (auto* device = holder->deviceManager.getCurrentAudioDevice())
            if (!device->isPlaying() && device->getLastError().isNotEmpty())
                return device->getLastError() + where;
#endif
    return "No audio output" + where;
}

} // namespace morvek::ui
