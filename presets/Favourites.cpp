/*
 * Keeps the set of starred program numbers and moves it to and from a small XML file. Reading
 * streams the bytes through an XML handler that collects numbers in range into a set, and then
 * swaps that set in whole. A damaged file is copied aside and removed by `read` but left in place
 * by `inspect`. Writing rebuilds the whole document from the set.
 */
#include "presets/Favourites.h"

#include "presets/PresetManager.h"
#include "presets/UserBank.h"
#include "presets/WholeFile.h"
#include "presets/XmlReader.h"

namespace morvek
{

namespace
{

class FavouritesReader : public xml::Handler
{
public:
    // The root must carry the favourites tag and a format this build knows, or the whole document
    // is refused. Duplicate or out-of-range numbers under Favourite elements are dropped by the
    // set and the bounds check.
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
    // Only the first formatVersion attribute counts. A missing one, or one that is not a number
    // (read as 0), is accepted, so only a newer format is refused.
    static bool formatIsKnown(const xml::Attribute* attributes, int count)
    {
        for (int i = 0; i < count; ++i)
            if (attributes[i].name == "formatVersion")
                return xml::integer(attributes[i].value).value_or(0) <= userbank::formatVersion;
        return true;
    }
};

} // namespace

// A set's erase returns 0 when the program was not there, and only then is it inserted.
void Favourites::toggle(int program)
{
    if (!marked.erase(program))
        marked.insert(program);
}

FileResult Favourites::read(const juce::File& file)
{
    // A file that is there but unreadable is the only case sent to keepAside; success and a
    // missing file come back as they are.
    const FileResult looked = inspect(file);
    return looked || looked.missing ? looked : keepAside(file, looked);
}

FileResult Favourites::inspect(const juce::File& file)
{
    // Cleared first, so every failure below leaves no favourites rather than the previous ones.
    marked.clear();
    juce::MemoryBlock bytes;
    const FileResult loaded = wholefile::read(file, bytes, xml::Limits{}.maxBytes);
    if (!loaded)
        return loaded;
    FavouritesReader reader;
    if (!xml::read(bytes.getData(), bytes.getSize(), reader))
        return FileResult::failed("The favourites file \"" + file.getFullPathName() +
                                  "\" could not be read.");
    marked = std::move(reader.found);
    return FileResult::done();
}

FileResult Favourites::keepAside(const juce::File& file, const FileResult& why)
{
    // If the file is not there to copy, the original failure is passed on unchanged.
    if (!file.existsAsFile())
        return why;
    const juce::String what = "The favourites file \"" + file.getFullPathName() + "\" could not be read";
    juce::File copy;
    if (const FileResult kept = userbank::keepCopy(file, copy); !kept)
        return FileResult::failed(what + ", and no copy of it could be kept: " + kept.error);
    // Taken away once copied, so the next read finds no file rather than
    // making another copy.
    file.deleteFile();
    return FileResult::failed(what + "; it was kept as \"" + copy.getFullPathName() + "\".");
}

FileResult Favourites::write(const juce::File& file) const
{
    juce::XmlElement root(rootTag);
    root.setAttribute("formatVersion", userbank::formatVersion);
    // The set is ordered, so programs are written in ascending order.
    for (const int program : marked)
        root.createNewChildElement("Favourite")->setAttribute("program", program);
    return wholefile::write(file, root.toString());
}

juce::File Favourites::defaultFile()
{
    return PresetManager::bankFile().getSiblingFile("favourites.xml");
}

} // namespace morvek
