#include "PluginProcessor.h"

using namespace morvek;

void MorvekOneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty("presetIndex", presets.current, nullptr);
    state.setProperty("pattern", juce::String(pattern.toString()), nullptr);
    state.setProperty("stateVersion", 1, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void MorvekOneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return;
    apvts.replaceState(juce::ValueTree::fromXml(*xml));
    presets.current = juce::jlimit(0, PresetManager::numPrograms - 1, xml->getIntAttribute("presetIndex", 0));
    pattern.fromString(xml->getStringAttribute("pattern").toStdString());
}
