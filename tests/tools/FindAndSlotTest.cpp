// morvek-render driving what the panel's browser finds and its A | B slots.

#include "presets/Favourites.h"
#include "processor/PluginProcessor.h"
#include "tests/tools/RenderRun.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
using morvek::tooltest::render;
using morvek::tooltest::ToolRun;

struct Listing
{
    // This stays -1 when the child cannot be started, because list then returns a default Listing.
    int exitCode = -1;
    juce::String lines;
};

// Like render, but what the tool prints on stdout. (A child process is given
// no empty argument: " " stands for the empty query.)
Listing list(const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command{MORVEK_RENDER};
    command.addArray(args);
    // Only stdout is captured, so anything the tool writes to stderr never appears in lines.
    if (!child.start(command, juce::ChildProcess::wantStdOut))
        return {};
    Listing listing;
    listing.lines = child.readAllProcessOutput();
    // readAllProcessOutput reads until the child's output ends, so this wait of up to 60000 ms
    // only covers the exit itself.
    child.waitForProcessToFinish(60000);
    listing.exitCode = (int)child.getExitCode();
    return listing;
}

class FindAndSlot : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh Uuid in the folder name gives each test its own folder, so one test's files
        // never meet another's. TearDown then removes the folder with everything in it.
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("morvek-find-slot-" + juce::Uuid().toString());
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File at(const char* name) const { return dir.getChildFile(name); }

    // Renders 1.5 s of the given sound to the named file in the folder and returns that file's
    // bytes. A failed run or read is reported, but the test carries on with whatever bytes were
    // loaded, which are empty if none were.
    juce::MemoryBlock rendered(const juce::StringArray& sound, const char* name) const
    {
        juce::StringArray args(sound);
        args.addArray({"--seconds", "1.5", "--quiet", "--out", at(name).getFullPathName()});
        const ToolRun run = render(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        juce::MemoryBlock bytes;
        EXPECT_TRUE(at(name).loadFileAsData(bytes));
        return bytes;
    }

    // Saves the processor's state the way a host would receive it, so the tool can load the file
    // with --state.
    void writeState(MorvekOneAudioProcessor& processor, const char* name) const
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        ASSERT_TRUE(at(name).replaceWithData(block.getData(), block.getSize()));
    }

    juce::File dir;
};
} // namespace

TEST_F(FindAndSlot, FindListsWhatTheBrowserFindsOneProgramALine)
{
    // Stars three programs; the listing below expects 17 and 25 under BASS and 40 to fall outside
    // it.
    Favourites stars;
    for (const int program : {17, 25, 40})
        stars.toggle(program);
    ASSERT_TRUE(stars.write(at("stars.xml")));
    const juce::String starred = at("stars.xml").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* expected;
    };
    // Each printed line is program number, name and category separated by tabs. Both word orders
    // and cases of "sub tube" list program 15, so the query matches regardless of order and case.
    const Case cases[] = {
        {{"--find", "sub TUBE"}, "15\tTUBE SUB\tBASS\n"},
        {{"--find", "tube sub"}, "15\tTUBE SUB\tBASS\n"},
        {{"--find", "nothing is named this"}, ""},
        // Starred programs, narrowed to one category: 40 lies outside BASS.
        {{"--find", " ", "--favourites", starred, "--category", "bass"},
         "17\tREESE BASS\tBASS\n25\tDIRTY BASS\tBASS\n"},
    };
    for (const auto& c : cases)
    {
        const Listing listing = list(c.args);
        EXPECT_EQ(listing.exitCode, 0) << c.args.joinIntoString(" ");
        EXPECT_EQ(listing.lines, c.expected) << c.args.joinIntoString(" ");
    }

    // A category lists all of its programs and nothing else.
    const auto fx = juce::StringArray::fromLines(list({"--find", " ", "--category", "FX"}).lines.trimEnd());
    // The trailing newline is trimmed before splitting, so no empty last line fails the FX check.
    EXPECT_GE(fx.size(), 5);
    for (const auto& line : fx)
        EXPECT_TRUE(line.endsWith("\tFX")) << line;
}

TEST_F(FindAndSlot, ADamagedFavouritesFileIsRefusedAndLeftAsItWas)
{
    const char damaged[] = "<MorvekOneFavourites formatVersion=\"1\"><Favourite program=";
    // sizeof counts the terminating zero, so one is subtracted to write only the text.
    ASSERT_TRUE(at("stars.xml").replaceWithData(damaged, sizeof damaged - 1));
    const ToolRun run = render({"--find", " ", "--favourites", at("stars.xml").getFullPathName()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("could not be read")) << run.errors;
    EXPECT_EQ(at("stars.xml").loadFileAsString(), juce::String(damaged));
    // A single child means stars.xml is the only thing in the folder.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "no copy kept aside";
}

TEST_F(FindAndSlot, BadChoicesGiveOneLineAndExitCode2)
{
    // Each case asks for something the tool refuses: an unknown category, --category or
    // --favourites without --find, --find together with --out or --bench, and slot names other
    // than A or B.
    const juce::StringArray cases[] = {
        {"--find", "acid", "--category", "JAZZ"},
        {"--category", "BASS"},
        {"--favourites", "stars.xml"},
        {"--find", "acid", "--out", "x.wav"},
        {"--find", "acid", "--bench"},
        {"--slot", "C"},
        {"--slot", "AB"},
    };
    for (const auto& args : cases)
    {
        const ToolRun run = render(args);
        EXPECT_EQ(run.exitCode, 2) << args.joinIntoString(" ");
        EXPECT_TRUE(run.errors.startsWith("morvek-render: ")) << run.errors;
        // The only newline must be the last character, which makes the message exactly one line.
        EXPECT_EQ(run.errors.indexOfChar('\n'), run.errors.length() - 1) << run.errors;
    }
}

// A state that holds both slots plays either of them as a state of that
// sound alone does; a state from before the slots plays the same in both.
TEST_F(FindAndSlot, SlotPlaysEitherSoundOfAState)
{
    {
        // Program 3 goes into slot A. After switchSlot, program 7 goes into slot B, which is still
        // the slot in use when the state is saved.
        MorvekOneAudioProcessor both;
        both.setCurrentProgram(3);
        both.soundSlots.switchSlot();
        both.setCurrentProgram(7);
        writeState(both, "both.state");
        // The states a and b each hold one program, so renders of the two-slot state can be
        // compared against them.
        MorvekOneAudioProcessor a;
        a.setCurrentProgram(3);
        writeState(a, "a.state");
        MorvekOneAudioProcessor b;
        b.setCurrentProgram(7);
        writeState(b, "b.state");
    }
    const auto path = [this](const char* name) { return at(name).getFullPathName(); };
    const auto soundA = rendered({"--state", path("a.state")}, "a.wav");
    const auto soundB = rendered({"--state", path("b.state")}, "b.wav");
    // The two programs must sound different; otherwise the comparisons below would pass whichever
    // slot was played.
    ASSERT_NE(soundA, soundB);
    EXPECT_EQ(rendered({"--state", path("both.state"), "--slot", "A"}, "both-a.wav"), soundA);
    // A lower-case b selects slot B as well.
    EXPECT_EQ(rendered({"--state", path("both.state"), "--slot", "b"}, "both-b.wav"), soundB);
    EXPECT_EQ(rendered({"--state", path("both.state")}, "both.wav"), soundB) << "B was in use";
    // Asking a.state for slot B still plays its program 3.
    EXPECT_EQ(rendered({"--state", path("a.state"), "--slot", "B"}, "a-b.wav"), soundA);
}
