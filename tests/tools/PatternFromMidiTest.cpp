// morvek-render --pattern-from-midi as a user runs it: the lines it prints
// for a clip, on the rate and from the pattern the sound chooses, and one
// line with exit 2 for a file that holds no line.

#include "tests/tools/RenderRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

using namespace morvek::tooltest;

namespace
{
struct Printed
{
    int exitCode = -1;
    juce::String out;
    juce::String errors;
};

Printed patternsFrom(const juce::File& midi, const juce::StringArray& settings)
{
    juce::StringArray args{"--pattern-from-midi", midi.getFullPathName()};
    args.addArray(settings);
    Printed printed;
    juce::ChildProcess child;
    juce::StringArray command{MORVEK_RENDER};
    command.addArray(args);
    if (child.start(command, juce::ChildProcess::wantStdOut))
    {
        printed.out = child.readAllProcessOutput();
        child.waitForProcessToFinish(60000);
    }
    const ToolRun run = render(args);
    printed.exitCode = run.exitCode;
    printed.errors = run.errors;
    return printed;
}

// Eighth notes at 480 ticks per quarter note: a root, an accent a fifth up,
// a note held over the next eighth, a rest, and 14 more eighths that make
// the clip 24 eighths long.
void writeClip(const juce::File& target)
{
    juce::MidiMessageSequence track;
    auto note = [&track](double start, double length, int key, int velocity)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8)velocity), start);
        track.addEvent(juce::MidiMessage::noteOff(1, key), start + length);
    };
    note(0, 200, 45, 80);
    note(240, 200, 52, 110);
    note(480, 300, 45, 80);
    for (int i = 0; i < 14; ++i)
        note(960 + 240 * i, 100, 57, 64);
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(track);
    juce::FileOutputStream out(target);
    file.writeTo(out);
}
} // namespace

TEST(PatternFromMidi, PrintsThePatternsTheImportWrites)
{
    const juce::TemporaryFile clip(".mid");
    writeClip(clip.getFile());
    // arp_rate 1 is 1/8; ptn_select 5 starts the import at F.
    const Printed printed = patternsFrom(clip.getFile(), {"--set", "arp_rate=1", "--set", "ptn_select=5"});
    EXPECT_EQ(printed.exitCode, 0) << printed.errors;
    const juce::String twelve = "1:12;1:12;1:12;1:12;1:12;1:12;1:12;1:12;1:12;1:12;1:12;1:12";
    EXPECT_EQ(printed.out, "F 16 1:0;3:7;5:0;1:0;" + twelve + "\n" +
                               "G 8 1:12;1:12;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0\n" +
                               "chain FG\n");
    EXPECT_TRUE(printed.errors.isEmpty()) << printed.errors;
}

TEST(PatternFromMidi, AFileWithoutALineIsOneLineAndExitTwo)
{
    const juce::TemporaryFile junk(".mid"), empty(".mid");
    ASSERT_TRUE(junk.getFile().replaceWithText("not a clip"));
    juce::MidiFile noNotes;
    noNotes.setTicksPerQuarterNote(96);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    noNotes.addTrack(track);
    {
        juce::FileOutputStream out(empty.getFile());
        ASSERT_TRUE(noNotes.writeTo(out));
    }
    for (const auto& [file, says] : {std::pair{junk.getFile(), juce::String("is not a MIDI file.")},
                                     {empty.getFile(), juce::String("holds no notes.")}})
    {
        const Printed printed = patternsFrom(file, {});
        EXPECT_EQ(printed.exitCode, 2);
        EXPECT_TRUE(printed.out.isEmpty());
        EXPECT_EQ(printed.errors, "morvek-render: \"" + file.getFileName() + "\" " + says + "\n");
    }
}
