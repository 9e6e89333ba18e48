#include "presets/UserBank.h"

#include "parameters/Parameters.h"
#include "presets/XmlReader.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace morvek
{
namespace userbank
{

namespace
{

// A free slot carries the acid pattern that the first factory program plays.
const char* const freeSlotPattern = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";

// An element carries "slot", "name", "category", "pattern", "patterns" and
// "chain" besides its values. A slot holds no more values than leave room for
// those six, so every bank this code writes stays within the reader's
// attribute limit when it is read again.
const int maxValuesPerSlot = xml::Limits{}.maxAttributes - 6;

std::string asString(std::string_view text)
{
    return std::string(text.data(), text.size());
}

// A choice parameter's value may be written as its label ("LP24", "1/8D").
std::optional<float> choiceIndex(const std::string& id, std::string_view text)
{
    const int index = paramIndex(id.c_str());
    if (index < 0 || allParams()[(size_t)index].kind != ParamKind::Choice)
        return std::nullopt;
    std::string_view labels = allParams()[(size_t)index].choices;
    for (int i = 0;; ++i)
    {
        const size_t bar = labels.find('|');
        if (labels.substr(0, bar) == text)
            return (float)i;
        if (bar == std::string_view::npos)
            return std::nullopt;
        labels.remove_prefix(bar + 1);
    }
}

// A value the preset record can hold: a number in the parameter's own units,
// or a choice's label. Anything else is left out, so the parameter plays at
// its default.
std::optional<float> presetValue(const std::string& id, std::string_view text)
{
    if (const auto number = xml::number(text))
        return xml::finiteFloat(*number);
    return choiceIndex(id, text);
}

const xml::Attribute* find(const xml::Attribute* attributes, int count, std::string_view name)
{
    const auto* end = attributes + count;
    const auto* it =
        std::find_if(attributes, end, [name](const xml::Attribute& a) { return a.name == name; });
    return it != end ? it : nullptr;
}

// Builds slots from the elements below the root of `kind`: each names its
// slot by number (or fills the kind's slot for unnumbered entries); the rest
// of its attributes are its name, category, pattern and values. The root
// states the document's format in "formatVersion" (none: 0); a newer format
// than this code reads is refused.
class BankReader : public xml::Handler
{
public:
    BankReader(const DocumentKind& documentKind, std::vector<PresetData>& target)
        : kind(documentKind), slots(target)
    {
    }

    bool startElement(std::string_view tag, const xml::Attribute* attributes, int count, int depth) override
    {
        if (depth == 0)
            return tag == kind.rootTag && readVersion(attributes, count);
        if (depth == 1)
            applyElement(attributes, count);
        return true;
    }

    int version = 0;

private:
    bool readVersion(const xml::Attribute* attributes, int count)
    {
        const xml::Attribute* stated = find(attributes, count, "formatVersion");
        const auto v = stated != nullptr ? xml::integer(stated->value) : std::optional<int>(0);
        version = v.value_or(0);
        return v.has_value() && version <= formatVersion;
    }

    void applyElement(const xml::Attribute* attributes, int count)
    {
        const xml::Attribute* slotNumber = find(attributes, count, "slot");
        const auto s = slotNumber != nullptr ? xml::integer(slotNumber->value)
                                             : std::optional<int>(kind.slotOfUnnumbered);
        if (!s || *s < 0 || *s >= (int)slots.size())
            return;
        PresetData& slot = slots[(size_t)*s];
        slot.values.clear();
        for (int i = 0; i < count; ++i)
            applyAttribute(attributes[i], slot);
        applyPatterns(attributes, count, slot.patterns);
    }

    static void applyPatterns(const xml::Attribute* attributes, int count, PatternSet& set)
    {
        const auto text = [&](std::string_view name)
        {
            const xml::Attribute* a = find(attributes, count, name);
            return a != nullptr ? a->value : std::string_view();
        };
        set.readStored(text("pattern"), text("patterns"), text("chain"));
    }

    void applyAttribute(const xml::Attribute& a, PresetData& slot)
    {
        if (a.name == "name")
            slot.name = asString(a.value);
        else if (a.name == "category")
            slot.category = asString(a.value);
        else if (a.name.substr(0, 2) == "p_" && (int)slot.values.size() < maxValuesPerSlot)
        {
            const std::string id = asString(a.name.substr(2));
            if (const auto value = presetValue(id, a.value))
                slot.values[id] = *value;
        }
    }

    const DocumentKind& kind;
    std::vector<PresetData>& slots;
};

} // namespace

PresetData freeSlot(int index)
{
    PresetData slot;
    slot.name = ("USER " + juce::String(index + 1).paddedLeft('0', 3)).toStdString();
    slot.category = "USER";
    slot.patterns = PatternSet::copiesOf(*Pattern::fromString(freeSlotPattern));
    return slot;
}

bool applyDocument(const void* data, size_t size, const DocumentKind& kind, std::vector<PresetData>& slots,
                   int& version)
{
    // The slots change only once the whole document has been read.
    std::vector<PresetData> read = slots;
    BankReader reader(kind, read);
    const bool ok = xml::read(data, size, reader);
    version = reader.version;
    if (!ok)
        return false;
    slots = std::move(read);
    return true;
}

bool applyBank(const void* data, size_t size, std::vector<PresetData>& slots)
{
    int version = 0;
    return applyDocument(data, size, bankKind, slots, version);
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
    in.readIntoMemoryBlock(bytes, (ssize_t)xml::Limits{}.maxBytes + 1);
    return applyBank(bytes.getData(), bytes.getSize(), slots) ? FileState::read : FileState::unreadable;
}

std::unique_ptr<juce::XmlElement> bankDocument(const std::vector<PresetData>& slots)
{
    auto root = std::make_unique<juce::XmlElement>(bankKind.rootTag);
    root->setAttribute("formatVersion", formatVersion);
    for (size_t s = 0; s < slots.size(); ++s)
        if (!slots[s].values.empty())
            root->addChildElement(entryElement(slots[s], (int)s).release());
    return root;
}

std::unique_ptr<juce::XmlElement> entryElement(const PresetData& entry, int slot)
{
    auto e = std::make_unique<juce::XmlElement>("Preset");
    if (slot >= 0)
        e->setAttribute("slot", slot);
    e->setAttribute("name", juce::String(entry.name));
    e->setAttribute("category", juce::String(entry.category));
    e->setAttribute("pattern", juce::String(entry.patterns.patterns[0].toString()));
    // A sound of one pattern is written as before there were eight.
    if (!entry.patterns.isPlain())
    {
        e->setAttribute("patterns", juce::String(entry.patterns.patternsText()));
        e->setAttribute("chain", juce::String(entry.patterns.chainText()));
    }
    for (const auto& [id, value] : entry.values)
        e->setAttribute("p_" + juce::String(id), (double)value);
    return e;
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

} // namespace userbank
} // namespace morvek
