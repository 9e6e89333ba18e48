#include "presets/UserBank.h"

#include "parameters/Parameters.h"
#include "presets/WholeFile.h"
#include "presets/XmlReader.h"

#include <algorithm>
#include <cstring>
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
const int maxUnknownValues = maxValuesPerSlot - (int)allParams().size();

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
        unknownValues = 0;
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
        else if (a.name.substr(0, 2) == "p_")
            applyValue(asString(a.name.substr(2)), a.value, slot);
    }

    // Every known parameter is taken; IDs this version does not know (a
    // newer version's) are kept only in the room the known ones leave, so
    // however many come first they never push a known one out.
    void applyValue(const std::string& id, std::string_view text, PresetData& slot)
    {
        const bool known = paramIndex(id.c_str()) >= 0;
        if (!known && unknownValues >= maxUnknownValues)
            return;
        if (const auto value = presetValue(id, text))
        {
            unknownValues += (known || slot.values.count(id) != 0) ? 0 : 1;
            slot.values[id] = *value;
        }
    }

    const DocumentKind& kind;
    std::vector<PresetData>& slots;
    int unknownValues = 0;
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

FileResult readBankFile(const juce::File& file, std::vector<PresetData>& slots)
{
    juce::MemoryBlock bytes;
    const FileResult loaded = wholefile::read(file, bytes, xml::Limits{}.maxBytes);
    if (!loaded)
        return loaded;
    if (!applyBank(bytes.getData(), bytes.getSize(), slots))
        return FileResult::failed("The user bank \"" + file.getFullPathName() +
                                  "\" is damaged or was written by a newer version.");
    return FileResult::done();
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

juce::File nextCopyOf(const juce::File& file)
{
    const juce::File copy = file.getSiblingFile(file.getFileName() + ".bak");
    return copy.exists() ? copy.getNonexistentSibling() : copy;
}

FileResult keepCopy(const juce::File& file, juce::File& copy)
{
    juce::MemoryBlock bytes;
    if (const FileResult loaded = wholefile::read(file, bytes); !loaded)
        return loaded;
    copy = nextCopyOf(file);
    return wholefile::write(copy, bytes.getData(), bytes.getSize());
}

FileResult writeBankFile(const juce::File& file, const std::vector<PresetData>& slots)
{
    const juce::String text = bankDocument(slots)->toString();
    if (const FileResult written = wholefile::write(file, text); !written)
        return written;
    juce::MemoryBlock back;
    if (wholefile::read(file, back, xml::Limits{}.maxBytes) && back.getSize() == text.getNumBytesAsUTF8() &&
        std::memcmp(back.getData(), text.toRawUTF8(), back.getSize()) == 0)
        return FileResult::done();
    return FileResult::failed("The user bank \"" + file.getFullPathName() +
                              "\" did not read back as written.");
}

} // namespace userbank
} // namespace morvek
