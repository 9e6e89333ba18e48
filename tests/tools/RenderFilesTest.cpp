// The built morvek-render on the files a hostile user hands it: pipes,
// devices, folders, links that loop, a full disk and names outside ASCII.

#include "presets/PresetFile.h"
#include "presets/UserBank.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/SmallDisk.h"
#include "tests/tools/RenderRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvek;

namespace
{
using Stat = struct stat;
const juce::File fixtures(MORVEK_TOOLS_FIXTURES);

using morvek::tooltest::render;
using morvek::tooltest::ToolRun;

void expectOneLine(const ToolRun& run, int exitCode, const juce::String& message)
{
    EXPECT_EQ(run.exitCode, exitCode) << run.errors;
    EXPECT_TRUE(run.errors.startsWith("morvek-render: ")) << run.errors;
    EXPECT_TRUE(run.errors.contains(message)) << run.errors;
    EXPECT_EQ(run.errors.indexOfChar('\n'), run.errors.length() - 1) << "one line";
}

class RenderFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("morvek-render-files-" + juce::Uuid().toString());
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File at(const juce::String& name) const { return dir.getChildFile(name); }

    juce::File dir;
};

juce::MemoryBlock stateBlock()
{
    MorvekOneAudioProcessor source;
    source.setCurrentProgram(7);
    juce::MemoryBlock block;
    source.getStateInformation(block);
    return block;
}
} // namespace

// Every option that reads a file refuses a pipe, a device, a folder and a
// link that loops at once, with the usual one line and exit code 2.
TEST_F(RenderFiles, InputsThatAreNoRegularFileAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(at("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", at("zero").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("loop-b", at("loop-a").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("loop-a", at("loop-b").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE(at("folder").createDirectory());
    const struct
    {
        const char* name;
        const char* reason;
    } inputs[] = {
        {"pipe", "it is a pipe, not a file"},
        {"zero", "it is a device, not a file"},
        {"loop-a", "loop"},
        {"folder", "it is a folder, not a file"},
    };
    for (const char* option : {"--preset-file", "--state", "--midi"})
        for (const auto& input : inputs)
        {
            SCOPED_TRACE(juce::String(option) + " " + input.name);
            expectOneLine(render({option, at(input.name).getFullPathName(), "--seconds", "0.1", "--out",
                                  at("out.wav").getFullPathName()}),
                          2, input.reason);
            EXPECT_FALSE(at("out.wav").exists());
        }
}

// A device takes the output as a stream and stays a device; a folder is
// refused and stays a folder.
TEST_F(RenderFiles, OutputsOntoDevicesAreStreamedAndFoldersRefused)
{
    ASSERT_TRUE(at("folder").createDirectory());
    for (const char* option : {"--out", "--arp-midi"})
    {
        SCOPED_TRACE(option);
        const ToolRun onDevice = render({"--seconds", "0.1", option, "/dev/null"});
        EXPECT_EQ(onDevice.exitCode, 0) << onDevice.errors;
        Stat info{};
        ASSERT_EQ(::stat("/dev/null", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null is still the device";

        expectOneLine(render({"--seconds", "0.1", option, at("folder").getFullPathName()}), 2, "is a folder");
        EXPECT_TRUE(at("folder").isDirectory());
    }
}

// On a full disk the WAV and the MIDI file fail with one line and exit code
// 1, and the file there before is whole.
TEST_F(RenderFiles, AFullDiskKeepsTheOldOutput)
{
    const SmallDisk disk(256);
    SKIP_WITHOUT(disk);
    for (const char* option : {"--out", "--arp-midi"})
    {
        SCOPED_TRACE(option);
        const juce::File target = disk.folder.getChildFile(juce::String("old") + option);
        ASSERT_TRUE(target.replaceWithText("the old file"));
    }
    disk.fill();
    for (const char* option : {"--out", "--arp-midi"})
    {
        SCOPED_TRACE(option);
        const juce::File target = disk.folder.getChildFile(juce::String("old") + option);
        expectOneLine(render({"--seconds", "2", "--set", "arp_on=1", option, target.getFullPathName()}), 1,
                      "the disk is full");
        EXPECT_EQ(target.loadFileAsString(), "the old file");
    }
    EXPECT_EQ(disk.names(), juce::StringArray({"old--arp-midi", "old--out"})) << "no temporary left";
}

// A name outside ASCII reaches every option that takes a file as it was
// typed (UTF-8).
TEST_F(RenderFiles, NonAsciiPathsReachEveryFileOption)
{
    const juce::String name = juce::String::fromUTF8("\xc3\xbcn\xc3\xaf \xe2\x99\xaa");
    PresetData program = userbank::freeSlot(0);
    presetfile::makePlayable(program);
    ASSERT_TRUE(presetfile::writeProgramFile(at(name + ".morvek"), program));
    const juce::MemoryBlock state = stateBlock();
    ASSERT_TRUE(at(name + ".state").replaceWithData(state.getData(), state.getSize()));
    ASSERT_TRUE(fixtures.getChildFile("tempo-change.mid").copyFileTo(at(name + " in.mid")));

    const struct
    {
        juce::StringArray args;
        juce::String written;
    } cases[] = {
        {{"--preset-file", at(name + ".morvek").getFullPathName(), "--out",
          at(name + " 1.wav").getFullPathName()},
         name + " 1.wav"},
        {{"--state", at(name + ".state").getFullPathName(), "--out", at(name + " 2.wav").getFullPathName()},
         name + " 2.wav"},
        {{"--midi", at(name + " in.mid").getFullPathName(), "--out", at(name + " 3.wav").getFullPathName()},
         name + " 3.wav"},
        {{"--arp-midi", at(name + " out.mid").getFullPathName()}, name + " out.mid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" "));
        juce::StringArray args = c.args;
        args.addArray({"--seconds", "0.1"});
        const ToolRun run = render(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(at(c.written).existsAsFile());
    }
}
