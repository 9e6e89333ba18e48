#include "presets/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvek;

namespace
{

using Stat = struct stat;

class SettingsFileTest : public testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvek_settings_" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
    const juce::File settings = folder.getChildFile("morvek one.settings");
};

// What lies at `f` itself, a link not followed: 'f' a regular file, 'd' a
// folder, 'p' a pipe, 'l' a link, '-' nothing.
char kindAt(const juce::File& f)
{
    Stat info{};
    if (::lstat(f.getFullPathName().toRawUTF8(), &info) != 0)
        return '-';
    return S_ISREG(info.st_mode)    ? 'f'
           : S_ISDIR(info.st_mode)  ? 'd'
           : S_ISFIFO(info.st_mode) ? 'p'
           : S_ISLNK(info.st_mode)  ? 'l'
                                    : '?';
}

// The bytes as a string: comparing two empty MemoryBlocks hands memcmp null
// pointers.
std::string bytesOf(const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData(bytes);
    return bytes.isEmpty() ? std::string()
                           : std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

// A settings file as JUCE itself saves it, holding a nested XML value as the
// standalone's audio setup is held.
void saveAsJuceDoes(const juce::File& f)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties(f, options);
    properties.setValue("jackConnections", "in:system:capture_1");
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    properties.setValue("audioSetup", &setup);
    ASSERT_TRUE(properties.save());
}

} // namespace

// Each kind of thing at the settings path: what reads (or holds nothing) is
// left alone; anything else is moved to "<name>.bak" as it was, bytes and
// kind, and the sentence for the user names that copy.
TEST_F(SettingsFileTest, WhatDoesNotReadIsMovedAsideAndNamed)
{
    const juce::File copy = folder.getChildFile("morvek one.settings.bak");
    struct Case
    {
        const char* what;
        std::function<void()> make;
        char keptKind; // '-': left alone
    } cases[] = {
        {"a file JUCE saved", [this] { saveAsJuceDoes(settings); }, '-'},
        {"an empty file", [this] { settings.create(); }, '-'},
        {"no file", [] {}, '-'},
        {"damaged XML",
         [this] { settings.replaceWithText("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val="); },
         'f'},
        {"another document", [this] { settings.replaceWithText("<MIDI_MAPPINGS/>"); }, 'f'},
        {"binary bytes", [this] { settings.replaceWithText(juce::String::repeatedString("\x01\x02", 40)); },
         'f'},
        {"a folder",
         [this]
         {
             settings.createDirectory();
             settings.getChildFile("inside").replaceWithText("mine");
         },
         'd'},
        {"a pipe", [this] { ASSERT_EQ(::mkfifo(settings.getFullPathName().toRawUTF8(), 0600), 0); }, 'p'},
        {"a link that loops",
         [this]
         {
             ::symlink("loop", settings.getFullPathName().toRawUTF8());
             ::symlink(settings.getFileName().toRawUTF8(),
                       folder.getChildFile("loop").getFullPathName().toRawUTF8());
         },
         'l'},
        {"a file too large",
         [this]
         {
             saveAsJuceDoes(settings);
             ASSERT_EQ(::truncate(settings.getFullPathName().toRawUTF8(), 8 << 20), 0);
         },
         'f'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.deleteRecursively();
        folder.createDirectory();
        c.make();
        const char kindBefore = kindAt(settings);
        const std::string before = kindBefore == 'f' ? bytesOf(settings) : std::string();

        juce::File kept;
        const FileResult result = settingsfile::keepUnreadable(settings, kept);

        if (c.keptKind == '-')
        {
            EXPECT_TRUE(result) << result.error;
            EXPECT_EQ(kept, juce::File());
            EXPECT_EQ(kindAt(settings), kindBefore);
            if (kindBefore == 'f')
            {
                EXPECT_EQ(bytesOf(settings), before);
            }
            EXPECT_EQ(kindAt(copy), '-');
            continue;
        }
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.missing);
        EXPECT_EQ(kept, copy);
        EXPECT_TRUE(result.error.contains("kept as \"" + copy.getFullPathName() + "\"")) << result.error;
        EXPECT_TRUE(result.error.contains(settings.getFullPathName())) << result.error;
        EXPECT_EQ(kindAt(settings), '-');
        EXPECT_EQ(kindAt(copy), c.keptKind);
        if (c.keptKind == 'f')
        {
            EXPECT_EQ(bytesOf(copy), before);
        }
        if (c.keptKind == 'd')
        {
            EXPECT_EQ(copy.getChildFile("inside").loadFileAsString(), "mine");
        }
    }
}

// A second damaged file goes beside the first copy, which stays as it was,
// and the sentence names the copy actually made.
TEST_F(SettingsFileTest, AnEarlierCopyIsNeverReplaced)
{
    const juce::File first = folder.getChildFile("morvek one.settings.bak");
    first.replaceWithText("first damage");
    settings.replaceWithText("second damage");

    juce::File kept;
    const FileResult result = settingsfile::keepUnreadable(settings, kept);

    ASSERT_FALSE(result);
    EXPECT_NE(kept, first);
    EXPECT_EQ(kept.getParentDirectory(), folder);
    EXPECT_EQ(kept.loadFileAsString(), "second damage");
    EXPECT_EQ(first.loadFileAsString(), "first damage");
    EXPECT_TRUE(result.error.contains("\"" + kept.getFullPathName() + "\"")) << result.error;
}
