/*
 * Reads and writes single-program and whole-bank files through the user bank's document reader and
 * writer. Each file is first loaded whole up to a size bound. It is then parsed into free slots
 * and passed through makePlayable, so every accepted preset carries each known parameter within
 * its range. The caller's output is assigned only on success, so a refused file leaves it
 * unchanged.
 */
#include "presets/PresetFile.h"

#include "parameters/Parameters.h"
#include "presets/UserBank.h"
#include "presets/WholeFile.h"

#include <cmath>

namespace morvek
{
namespace presetfile
{

namespace
{

constexpr userbank::DocumentKind programKind{"MorvekOneProgram", 0};
constexpr int maxNameLength = 22;
// Far above any file this system writes (a full bank is some 200 kB) and
// below what the reader refuses anyway; bigger files are not loaded at all.
constexpr size_t maxFileBytes = wholefile::defaultMaxBytes;

juce::String quoted(const juce::String& source)
{
    return "\"" + source + "\"";
}

// The version comes from the document's own formatVersion as applyDocument reported it. A number
// above this build's format gets the "newer version" sentence, and anything else is called foreign
// or damaged.
ReadResult refused(const juce::String& source, const juce::String& what, int version)
{
    if (version > userbank::formatVersion)
        return ReadResult::failed(
            quoted(source) + " was written by a newer version of morvek one (file format " +
            juce::String(version) + "); this version reads format " + juce::String(userbank::formatVersion) +
            " and older. Nothing was imported.");
    return ReadResult::failed(quoted(source) + " is not a morvek one " + what +
                              ", or it is damaged. Nothing was imported.");
}

ReadResult readWholeFile(const juce::File& file, juce::MemoryBlock& bytes)
{
    const FileResult loaded = wholefile::read(file, bytes, maxFileBytes);
    return loaded ? loaded : ReadResult::failed(loaded.error + " Nothing was imported.");
}

// Non-float parameters are clamped and then rounded. For a parameter with range 0..3, a value of
// 3.6 becomes 3 and a value of 2.4 becomes 2.
float playableValue(const ParamDef& def, float value)
{
    const float clamped = juce::jlimit(def.minValue, def.maxValue, value);
    return def.kind == ParamKind::Float ? clamped : std::round(clamped);
}

} // namespace

void makePlayable(PresetData& entry)
{
    // The map is rebuilt from the parameter list, so IDs the list does not know are dropped and
    // missing ones take their defaults.
    std::map<std::string, float> values;
    for (const auto& def : allParams())
    {
        const auto it = entry.values.find(def.id);
        values[def.id] = it != entry.values.end() ? playableValue(def, it->second) : def.defaultValue;
    }
    entry.values = std::move(values);
    // The name is trimmed, cut to 22 characters, and trimmed again so the cut leaves no trailing
    // space.
    entry.name = juce::String(entry.name).trim().substring(0, maxNameLength).trimEnd().toStdString();
    if (juce::String(entry.category).trim().isEmpty())
        entry.category = "USER";
}

ReadResult readProgram(const void* data, size_t size, const juce::String& source, PresetData& program)
{
    std::vector<PresetData> read{userbank::freeSlot(0)};
    // Name and category are cleared so that a document without them does not inherit the free
    // slot's.
    read[0].name.clear();
    read[0].category.clear();
    int version = 0;
    // A program entry with no values counts as no program at all.
    if (!userbank::applyDocument(data, size, programKind, read, version) || read[0].values.empty())
        return refused(source, "program file", version);
    makePlayable(read[0]);
    program = std::move(read[0]);
    return ReadResult::done();
}

ReadResult readBank(const void* data, size_t size, const juce::String& source, std::vector<PresetData>& slots)
{
    std::vector<PresetData> read;
    // The reader fills numbered slots, so it starts from a full set of free slots.
    for (int s = 0; s < userbank::numSlots; ++s)
        read.push_back(userbank::freeSlot(s));
    int version = 0;
    if (!userbank::applyDocument(data, size, userbank::bankKind, read, version))
        return refused(source, "bank file", version);
    // An entry without values holds no program: its slot stays free, as
    // the bank written from these slots will show it.
    for (int s = 0; s < userbank::numSlots; ++s)
    {
        PresetData& slot = read[(size_t)s];
        if (slot.values.empty())
            slot = userbank::freeSlot(s);
        else
            makePlayable(slot);
    }
    slots = std::move(read);
    return ReadResult::done();
}

ReadResult readProgramFile(const juce::File& file, PresetData& program)
{
    juce::MemoryBlock bytes;
    const ReadResult loaded = readWholeFile(file, bytes);
    return loaded.ok ? readProgram(bytes.getData(), bytes.getSize(), file.getFullPathName(), program)
                     : loaded;
}

ReadResult readBankFile(const juce::File& file, std::vector<PresetData>& slots)
{
    juce::MemoryBlock bytes;
    const ReadResult loaded = readWholeFile(file, bytes);
    return loaded.ok ? readBank(bytes.getData(), bytes.getSize(), file.getFullPathName(), slots) : loaded;
}

juce::String programDocument(const PresetData& program)
{
    juce::XmlElement root(programKind.rootTag);
    root.setAttribute("formatVersion", userbank::formatVersion);
    root.addChildElement(userbank::entryElement(program, -1).release());
    return root.toString();
}

FileResult writeProgramFile(const juce::File& file, const PresetData& program)
{
    // Any CRLF pairs from toString become LF, so the file has LF line endings only.
    return wholefile::write(file, programDocument(program).replace("\r\n", "\n"));
}

FileResult writeBankFile(const juce::File& file, const std::vector<PresetData>& slots)
{
    return userbank::writeBankFile(file, slots);
}

} // namespace presetfile
} // namespace morvek
