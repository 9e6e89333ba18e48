#include "presets/Favourites.h"

#include "presets/PresetManager.h"
#include "presets/UserBank.h"
#include "presets/XmlReader.h"

namespace morvek
{

namespace
{

class FavouritesReader : public xml::Handler
{
public:
    bool startElement(std::string_view tag, const xml::Attribute* attributes, int count, int depth) override
    {
        if (depth == 0)
            return tag == Favourites::rootTag && formatIsKnown(attributes, count);
        if (depth == 1 && tag == "Favourite")
            for (int i = 0; i < count; ++i)
                if (attributes[i].name == "program")
                    if (const auto n = xml::integer(attributes[i].value);
                        n && *n >= 0 && *n < PresetManager::numPrograms)
                        found.insert(*n);
        return true;
    }

    std::set<int> found;

private:
    static bool formatIsKnown(const xml::Attribute* attributes, int count)
    {
        for (int i = 0; i < count; ++i)
            if (attributes[i].name == "formatVersion")
                return xml::integer(attributes[i].value).value_or(0) <= userbank::formatVersion;
        return true;
    }
};

} // namespace

void Favourites::toggle(int program)
{
    if (!marked.erase(program))
        marked.insert(program);
}

Favourites::FileState Favourites::read(const juce::File& file)
{
    marked.clear();
    if (!file.exists())
        return FileState::missing;
    juce::MemoryBlock bytes;
    if (file.existsAsFile())
        if (juce::FileInputStream in(file); in.openedOk())
            // One byte past the limit is enough to see that a file is too big.
            in.readIntoMemoryBlock(bytes, (ssize_t)xml::Limits{}.maxBytes + 1);
    FavouritesReader reader;
    if (bytes.getSize() == 0 || !xml::read(bytes.getData(), bytes.getSize(), reader))
    {
        // Kept as a copy and taken away, so the next read finds no file
        // rather than making another copy.
        if (file.existsAsFile() && userbank::keepCopy(file))
            file.deleteFile();
        return FileState::damaged;
    }
    marked = std::move(reader.found);
    return FileState::read;
}

bool Favourites::write(const juce::File& file) const
{
    juce::XmlElement root(rootTag);
    root.setAttribute("formatVersion", userbank::formatVersion);
    for (const int program : marked)
        root.createNewChildElement("Favourite")->setAttribute("program", program);
    // The framework writes a temporary file beside the target and renames it
    // over the target, so a reader never sees half a list.
    return root.writeTo(file);
}

juce::File Favourites::defaultFile()
{
    return PresetManager::bankFile().getSiblingFile("favourites.xml");
}

} // namespace morvek
