// Step options and seeds given to the built morvek-render, as a user gives them.

#include "tests/tools/RenderRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using morvek::tooltest::render;
using morvek::tooltest::ToolRun;

// Each test gets its own temporary folder; the helpers below write their files into it.
class StepOptionsRender : public morvek::tooltest::RenderFolder
{
protected:
    // The note-ons of the arpeggio's MIDI file as "tick note velocity".
    std::vector<std::string> noteOns(juce::StringArray args)
    {
        // Every call writes the same notes.mid over the last one and reads it back at once.
        const juce::String file = dir.getChildFile("notes.mid").getFullPathName();
        // These arpeggio settings are appended after the caller's arguments, so every render in
        // this file shares them.
        args.addArray({"--set", "arp_on=1", "--set", "arp_pattern=1", "--set", "arp_rate=3", "--set",
                       "arp_swing=0.3", "--bpm", "120", "--arp-midi", file});
        const ToolRun run = render(args);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        juce::FileInputStream in{juce::File(file)};
        juce::MidiFile midi;
        EXPECT_TRUE(midi.readFrom(in));
        std::vector<std::string> ons;
        for (const auto* e : *midi.getTrack(0))
            if (e->message.isNoteOn())
                ons.push_back(std::to_string((int)e->message.getTimeStamp()) + " " +
                              std::to_string(e->message.getNoteNumber()) + " " +
                              std::to_string(e->message.getVelocity()));
        return ons;
    }

    // One key held for forty bars at 120 BPM, so that the arpeggio runs past bar 38.
    juce::String heldKeyFile()
    {
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::noteOn(1, 45, (juce::uint8)100), 0.0);
        // 40 bars × 4 beats × 960 ticks = 153600 ticks. The note-off placed there ends the phrase
        // after bar 38 is reached.
        track.addEvent(juce::MidiMessage::noteOff(1, 45), 40.0 * 4 * 960);
        juce::MidiFile midi;
        // The file has no tempo event, so it is read at the MIDI default of 120 BPM, matching
        // --bpm 120.
        midi.setTicksPerQuarterNote(960);
        midi.addTrack(track);
        const juce::File file = dir.getChildFile("held.mid");
        juce::FileOutputStream out(file);
        EXPECT_TRUE(out.openedOk() && midi.writeTo(out));
        return file.getFullPathName();
    }
};

// Sixteen items with extra fields after the note, so that the seed tests have steps whose notes
// depend on the seed.
const char* const varied = "1:0:c50;1:12:r2;0:0;3:-5:1/2;1:7:c25:r3;1:0;1:3:c75:2/3;1:0;0:0;3:3:r4;1:-12:c50;"
                           "1:0:3/4;1:5;0:0;3:24:c50:r2;1:0:c50";
} // namespace

// Errors in step fields and seeds exit with 2 and print one stderr line, just like the tool's
// other usage errors.
TEST_F(StepOptionsRender, BadOptionsAndSeedsGiveOneLineAndExitCode2)
{
    const struct
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        {{"--pattern", "1:0:c30;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:0"},
         "malformed pattern"},
        {{"--pattern-slot", "B=1:0;1:0:r5"}, "needs 1 to 16"},
        {{"--pattern-slot", "B=1:0:5/4"}, "needs 1 to 16"},
        {{"--pattern-slot", "B=1:0#x"}, "needs 1 to 16"},
        {{"--pattern-seed", "B"}, "--pattern-seed needs X=N"},
        {{"--pattern-seed", "I=3"}, "--pattern-seed needs a pattern letter A to H"},
        {{"--pattern-seed", "B=-1"}, "--pattern-seed B needs a whole number from 0 to 4294967295"},
        {{"--pattern-seed", "B=4294967296"}, "--pattern-seed B needs a whole number from 0 to 4294967295"},
        {{"--pattern-seed", "B=1.5"}, "--pattern-seed B needs a whole number from 0 to 4294967295"},
    };
    for (const auto& c : cases)
    {
        const ToolRun run = render(c.args);
        SCOPED_TRACE(c.args.joinIntoString(" "));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.startsWith("morvek-render: ")) << run.errors;
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors;
        EXPECT_EQ(run.errors.indexOfChar('\n'), run.errors.length() - 1) << "one line";
    }
}

TEST_F(StepOptionsRender, TheSeedDecidesTheNotesAndTheTextsSeedEqualsTheOption)
{
    // A seed given by --pattern-seed A=77 must render the same notes as a "#77" suffix on the
    // text, and also when the pattern comes through --pattern-slot A=. Seed 78 must change the
    // notes.
    const auto withSeed = noteOns({"--pattern", varied, "--pattern-seed", "A=77", "--play"});
    EXPECT_EQ(noteOns({"--pattern", juce::String(varied) + "#77", "--play"}), withSeed);
    EXPECT_NE(noteOns({"--pattern", varied, "--pattern-seed", "A=78", "--play"}), withSeed);
    EXPECT_EQ(noteOns({"--pattern-slot", juce::String("A=") + varied, "--pattern-seed", "A=77", "--play"}),
              withSeed);
}

// Under the host's clock the song position draws the chances: bar 37 played
// from there is bar 37 of a playback from the start, through a chain too.
TEST_F(StepOptionsRender, PlayingFromBar37PlaysWhatBar37PlaysFromTheStart)
{
    // A held key plays under the chain AAB, with only pattern B given a seed.
    const juce::StringArray sound{"--pattern-slot", juce::String("A=") + varied,
                                  "--pattern-slot", "B=3:2:c50:r2;1:0:c25;5:7:1/3;1:0:c75;1:5;1:0:c50",
                                  "--pattern-seed", "B=12",
                                  "--chain",        "AAB",
                                  "--set",          "ptn_chain=1",
                                  "--set",          "arp_sync=1",
                                  "--midi",         heldKeyFile()};
    auto fromStart = sound;
    // At 120 BPM a bar lasts 2 s, so 76 s covers bars 1 to 38. The 4 s from bar 37 covers bars 37
    // and 38.
    fromStart.addArray({"--play-from", "1", "--seconds", "76"});
    auto fromBar37 = sound;
    fromBar37.addArray({"--play-from", "37", "--seconds", "4"});

    constexpr int barTicks = 4 * 960;
    std::vector<std::string> expected;
    for (const auto& on : noteOns(fromStart))
    {
        const int tick = std::stoi(on);
        // Bars 37 and 38 are ticks 36 × 3840 = 138240 to 145919. Shifting them by 138240 lines
        // them up with the start of the bar-37 render.
        if (tick >= 36 * barTicks && tick < 38 * barTicks)
            expected.push_back(std::to_string(tick - 36 * barTicks) + on.substr(on.find(' ')));
    }
    // More than sixteen notes are required, so a near-empty pair of lists cannot pass as equal.
    ASSERT_GT(expected.size(), 16u);
    std::vector<std::string> played;
    for (const auto& on : noteOns(fromBar37))
        if (std::stoi(on) < 2 * barTicks)
            played.push_back(on);
    EXPECT_EQ(played, expected);
}
