#include "PluginProcessor.h"

#include "XmlGuard.h"

using namespace morvek;

namespace
{

constexpr juce::uint32 stateMagic = 0x21324356;
constexpr int headerBytes = 8;

// The XML text of a packed block sits where getXmlFromBinary will look for
// it; it must pass the guard before the framework's parser ever sees it.
bool holdsSafeXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    const int length = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return false;
    return isSafeXml(bytes + headerBytes, (size_t)juce::jmin(sizeInBytes - headerBytes, length));
}

// Each parameter's "value" is read here rather than by the framework, whose
// reader overflows on long exponents. As in the user bank, not-a-number reads
// as 0 and magnitudes beyond float's range as its largest value, so what the
// parameter gets always clamps into its range.
void readValues(juce::ValueTree& state)
{
    static const juce::Identifier value{"value"};
    for (auto child : state)
        if (child[value].isString())
            child.setProperty(value, (double)finiteFloat(readNumber(child[value].toString())), nullptr);
}

} // namespace

void MorvekOneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // A program still waiting to load is what the host chose: it is saved.
    loadHeldProgram();
    auto state = apvts.copyState();
    state.setProperty("presetIndex", presets.current, nullptr);
    state.setProperty("pattern", juce::String(pattern.toString()), nullptr);
    state.setProperty("stateVersion", 1, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void MorvekOneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (!holdsSafeXml(data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;
    auto state = juce::ValueTree::fromXml(*xml);
    // The saved state is what the session had, program and edits alike.
    dropHeldProgram();
    readValues(state);
    apvts.replaceState(state);
    // The framework tells the host only of the values the restore changed. A
    // host that mirrors the values (an LV2 host learns them from the plug-in
    // alone) would keep its own idea of the rest, which for a new instance is
    // the bundle's defaults rather than program 0, so every value is told.
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners(param->getValue());
    presets.current =
        juce::jlimit(0, PresetManager::numPrograms - 1, leadingInt(xml->getStringAttribute("presetIndex")));
    pattern.fromString(xml->getStringAttribute("pattern").toStdString());
}
