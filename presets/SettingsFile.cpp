#include "presets/SettingsFile.h"

#include "presets/UserBank.h"
#include "presets/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace morvek
{
namespace settingsfile
{
namespace
{
// The root JUCE's PropertiesFile writes and requires when it reads XML.
const char* const settingsRoot = "PROPERTIES";

// Why `file` is not a settings file JUCE would read; empty when it is one,
// or when there is nothing in it to lose.
juce::String whyUnreadable(const juce::File& file)
{
    juce::MemoryBlock bytes;
    const FileResult loaded = wholefile::read(file, bytes);
    if (loaded.missing)
        return {};
    if (!loaded)
        return loaded.error;
    if (bytes.isEmpty())
        return {};
    if (juce::parseXMLIfTagMatches(bytes.toString(), settingsRoot) == nullptr)
        return "The settings file \"" + file.getFullPathName() +
               "\" could not be read: it is damaged or not a settings file.";
    return {};
}

// A rename, so that anything at the path is kept as it is, whatever its kind
// or size, and the move cannot stop halfway; it never replaces what is
// already at `to`.
bool moveWithoutReplacing(const juce::File& from, const juce::File& to, juce::String& why)
{
    const juce::String source = from.getFullPathName();
    const juce::String target = to.getFullPathName();
    if (::renameat2(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, target.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag (NFS among them): the name was free when chosen.
    if (errno == EINVAL && !to.exists() && std::rename(source.toRawUTF8(), target.toRawUTF8()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}
} // namespace

FileResult keepUnreadable(const juce::File& file, juce::File& kept)
{
    kept = juce::File();
    const juce::String why = whyUnreadable(file);
    if (why.isEmpty())
        return FileResult::done();
    const juce::String told = why + " The standalone starts with its default settings";
    const juce::File copy = userbank::nextCopyOf(file);
    juce::String moveError;
    if (!moveWithoutReplacing(file, copy, moveError))
        return FileResult::failed(told + ", and the file could not be kept aside: " + moveError + ".");
    kept = copy;
    return FileResult::failed(told + "; the old file was kept as \"" + copy.getFullPathName() + "\".");
}

} // namespace settingsfile
} // namespace morvek
