#include "UserBank.h"

#include "../processor/XmlGuard.h"
#include "FactoryPresets.h"

#include <algorithm>
#include <iterator>

namespace morvek
{
namespace userbank
{

namespace
{

const char* const rootTag = "MorvekOneUserBank";

// An element carries "slot", "name" and "pattern" besides its values. A slot
// holds no more values than leave room for those three, so every bank this
// code writes stays within the guard's attribute limit when it is read again.
const int maxValuesPerSlot = XmlLimits{}.maxAttributes - 3;

void applyElement(const juce::XmlElement& e, std::vector<PresetData>& slots)
{
    if (!e.hasAttribute("slot"))
        return;
    const int s = leadingInt(e.getStringAttribute("slot"));
    if (s < 0 || s >= (int)slots.size())
        return;
    PresetData& slot = slots[(size_t)s];
    if (e.hasAttribute("name"))
        slot.name = e.getStringAttribute("name").toStdString();
    slot.values.clear();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const juce::String attribute = e.getAttributeName(i);
        if (!attribute.startsWith("p_"))
            continue;
        const std::string key = attribute.substring(2).toStdString();
        if (slot.values.count(key) > 0 || (int)slot.values.size() < maxValuesPerSlot)
            slot.values[key] = finiteFloat(readNumber(e.getAttributeValue(i)));
    }
    StepPattern parsed;
    if (parsed.fromString(e.getStringAttribute("pattern").toStdString()))
        copyPattern(parsed, slot);
}

std::string patternText(const PresetData& slot)
{
    StepPattern pattern;
    copyPattern(slot, pattern);
    return pattern.toString();
}

} // namespace

PresetData freeSlot(int index)
{
    PresetData slot;
    slot.name = ("USER " + juce::String(index + 1).paddedLeft('0', 3)).toStdString();
    slot.category = "USER";
    const presetlib::PatternRow& row = presetlib::patternFor("ACID", 0);
    std::copy(std::begin(row.flags), std::end(row.flags), slot.flags);
    std::copy(std::begin(row.notes), std::end(row.notes), slot.notes);
    return slot;
}

bool applyBank(const void* data, size_t size, std::vector<PresetData>& slots)
{
    const auto* text = static_cast<const char*>(data);
    // A byte-order mark is allowed in front of a UTF-8 file.
    if (size >= 3 && std::equal(text, text + 3, "\xef\xbb\xbf"))
    {
        text += 3;
        size -= 3;
    }
    if (!isSafeXml(text, size))
        return false;
    const auto root = juce::parseXML(juce::String::fromUTF8(text, (int)size));
    if (root == nullptr || root->getTagName() != rootTag)
        return false;
    for (const auto* e : root->getChildIterator())
        applyElement(*e, slots);
    return true;
}

FileState readBankFile(const juce::File& file, std::vector<PresetData>& slots)
{
    if (!file.existsAsFile())
        return FileState::missing;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return FileState::unreadable;
    // One byte past the size limit is enough to see that a file is too big.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, (ssize_t)XmlLimits{}.maxBytes + 1);
    return applyBank(bytes.getData(), bytes.getSize(), slots) ? FileState::read : FileState::unreadable;
}

std::unique_ptr<juce::XmlElement> bankDocument(const std::vector<PresetData>& slots)
{
    auto root = std::make_unique<juce::XmlElement>(rootTag);
    for (size_t s = 0; s < slots.size(); ++s)
    {
        const PresetData& slot = slots[s];
        if (slot.values.empty())
            continue;
        auto* e = root->createNewChildElement("Preset");
        e->setAttribute("slot", (int)s);
        e->setAttribute("name", juce::String(slot.name));
        e->setAttribute("pattern", juce::String(patternText(slot)));
        for (const auto& [id, value] : slot.values)
            e->setAttribute("p_" + juce::String(id), (double)value);
    }
    return root;
}

bool keepCopy(const juce::File& file)
{
    juce::File copy = file.getSiblingFile(file.getFileName() + ".bak");
    if (copy.exists())
        copy = copy.getNonexistentSibling();
    return file.copyFileTo(copy);
}

bool writeBankFile(const juce::File& file, const std::vector<PresetData>& slots)
{
    // The framework writes a temporary file beside the target and renames it
    // over the target, so readers never see half a bank.
    return bankDocument(slots)->writeTo(file);
}

void copyPattern(const StepPattern& from, PresetData& to)
{
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        to.flags[s] = from.flags[s].load();
        to.notes[s] = from.notes[s].load();
    }
}

void copyPattern(const PresetData& from, StepPattern& to)
{
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        to.flags[s].store(from.flags[s]);
        to.notes[s].store(from.notes[s]);
    }
}

} // namespace userbank
} // namespace morvek
