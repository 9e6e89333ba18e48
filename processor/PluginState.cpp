#include "processor/PluginProcessor.h"

#include "presets/UserBank.h"
#include "presets/XmlReader.h"

namespace morvek
{

namespace
{

constexpr juce::uint32 stateMagic = 0x21324356;
constexpr int headerBytes = 8;

juce::String asString(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

// Builds the state tree from a block's XML as the reader meets each element.
// The root must be the parameter tree's own (in any case, as earlier
// versions wrote it lower-case). Each parameter's "value" is read as a
// number here: not-a-number and text that is no number leave it out, so the
// parameter takes its default, and magnitudes beyond float's range become
// its largest value, which the parameter then clamps into its range.
class StateReader : public xml::Handler
{
public:
    explicit StateReader(const juce::String& rootTag) : expectedRoot(rootTag) {}

    bool startElement(std::string_view tag, const xml::Attribute* attributes, int count, int depth) override
    {
        const juce::String name = asString(tag);
        if (depth == 0 && !name.equalsIgnoreCase(expectedRoot))
            return false;
        if (depth == 1)
            inSlots = name == SoundSlots::xmlTag;
        juce::ValueTree element{juce::Identifier(name)};
        // The other sound slot is a state tree of its own, two levels down.
        const bool parameter = depth == 1 || (inSlots && depth == 3);
        for (int i = 0; i < count; ++i)
            setProperty(element, attributes[i], parameter);
        if (depth == 0)
            root = element;
        else
            open.back().appendChild(element, nullptr);
        open.push_back(element);
        return true;
    }

    void endElement(int) override { open.pop_back(); }

    juce::ValueTree root;

private:
    static void setProperty(juce::ValueTree& element, const xml::Attribute& a, bool parameter)
    {
        static const juce::Identifier value{"value"};
        const juce::Identifier name(asString(a.name));
        if (!parameter || name != value)
            element.setProperty(name, asString(a.value), nullptr);
        else if (const auto number = xml::number(a.value))
            element.setProperty(name, (double)xml::finiteFloat(*number), nullptr);
    }

    const juce::String expectedRoot;
    std::vector<juce::ValueTree> open;
    bool inSlots = false;
};

// The XML of a packed block, as the framework's copyXmlToBinary lays it out:
// a magic number, the text's length and the text.
bool readBlock(const void* data, int sizeInBytes, StateReader& reader)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt(data) != stateMagic)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    const int length = (int)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return false;
    return xml::read(bytes + headerBytes, (size_t)juce::jmin(sizeInBytes - headerBytes, length), reader);
}

} // namespace

juce::ValueTree MorvekOneAudioProcessor::soundState()
{
    auto state = apvts.copyState();
    state.setProperty("presetIndex", presets.current, nullptr);
    const PatternSet set = patterns.load();
    state.setProperty("pattern", juce::String(set.patterns[0].toString()), nullptr);
    state.setProperty("stateVersion", 1, nullptr);
    // A sound of one pattern is saved as before there were eight. The two are
    // written last, so a restored state saves again in the same order.
    state.removeProperty("patterns", nullptr);
    state.removeProperty("chain", nullptr);
    if (!set.isPlain())
    {
        state.setProperty("patterns", juce::String(set.patternsText()), nullptr);
        state.setProperty("chain", juce::String(set.chainText()), nullptr);
    }
    return state;
}

void MorvekOneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // A program still waiting to load is what the host chose: it is saved.
    loadHeldProgram();
    if (auto xml = soundState().createXml())
    {
        // Written only when there are mappings, so a state without any stays
        // as it always was; reading a state without the element clears them.
        if (midiLearn.hasMappings())
            xml->addChildElement(midiLearn.toXml().release());
        // Likewise written only once the second slot has been used.
        if (auto slots = soundSlots.toXml())
            xml->addChildElement(slots.release());
        copyXmlToBinary(*xml, destData);
    }
}

void MorvekOneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

FileResult MorvekOneAudioProcessor::restoreState(const void* data, int sizeInBytes)
{
    StateReader reader(apvts.state.getType().toString());
    if (!readBlock(data, sizeInBytes, reader))
        return FileResult::failed("The state is not a " + getName() +
                                  " state, or it is damaged. Nothing was restored.");
    // The standalone's mappings file is written at every change, so it is
    // always the newest record of what the user learnt (a crash included);
    // the settings' state is only written at exit. The file wins there.
    if (wrapperType != wrapperType_Standalone)
        midiLearn.fromTree(reader.root.getChildWithName(MidiLearn::xmlTag));
    soundSlots.fromTree(reader.root.getChildWithName(SoundSlots::xmlTag));
    juce::ValueTree state = reader.root;
    // Every mapping and slot element leaves the tree, or a second one would
    // be saved again ahead of the live ones.
    for (const char* tag : {MidiLearn::xmlTag, SoundSlots::xmlTag})
        for (auto child = state.getChildWithName(tag); child.isValid(); child = state.getChildWithName(tag))
            state.removeChild(child, nullptr);
    // The saved state is what the session had, program and edits alike.
    dropHeldProgram();
    applySoundState(state);
    return FileResult::done();
}

void MorvekOneAudioProcessor::applySoundState(const juce::ValueTree& state)
{
    apvts.replaceState(state);
    // The framework tells the host only of the values the restore changed. A
    // host that mirrors the values (an LV2 host learns them from the plug-in
    // alone) would keep its own idea of the rest, which for a new instance is
    // the bundle's defaults rather than program 0, so every value is told.
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners(param->getValue());
    const auto program = xml::integer(state["presetIndex"].toString().toStdString());
    presets.current = juce::jlimit(0, PresetManager::numPrograms - 1, program.value_or(0));
    patterns.update(
        [&state](PatternSet& set)
        {
            set.readStored(state["pattern"].toString().toStdString(),
                           state["patterns"].toString().toStdString(),
                           state["chain"].toString().toStdString());
        });
}

juce::File MorvekOneAudioProcessor::midiMappingsFile()
{
    return PresetManager::bankFile().getSiblingFile("midi_mappings.xml");
}

void MorvekOneAudioProcessor::keepMappingsAsDefault()
{
    if (wrapperType != wrapperType_Standalone)
        return;
    const juce::File file = midiMappingsFile();
    const FileResult read = midiLearn.readFile(file);
    // A file that cannot be read is kept aside before the next change writes
    // over it, and the user is told once.
    if (!read && !read.missing)
    {
        juce::File copy;
        const FileResult kept = userbank::keepCopy(file, copy);
        presets.tell(read.error + (kept ? " It was kept as \"" + copy.getFullPathName() + "\"."
                                        : " No copy of it could be kept: " + kept.error));
    }
    midiLearn.onMappingsChanged = [this] { midiLearn.writeFile(midiMappingsFile()); };
}

} // namespace morvek
