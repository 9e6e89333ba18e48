// Step record and MIDI files on the panel: REC and REST, the cursor the grid
// outlines, and a file dropped on the grid or refused there.

#include "tests/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace morvek;
using namespace morvek::ui;
using namespace morvek::ui::paneltest;

namespace
{
// Writes a one-track MIDI file at 960 ticks per quarter with four notes 240 ticks apart, so each
// note starts a sixteenth after the last and is held for 120 ticks. The pitches are 50, 52, 54 and
// 56. The second note has velocity 120 and the others 80. The stream closes when the function
// returns, so the file is complete before the caller reads it.
juce::File writeLine(const juce::File& target)
{
    juce::MidiMessageSequence track;
    for (int step = 0; step < 4; ++step)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, 50 + 2 * step, (juce::uint8)(step == 1 ? 120 : 80)),
                       step * 240.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 50 + 2 * step), step * 240.0 + 120.0);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    juce::FileOutputStream out(target);
    file.writeTo(out);
    return target;
}

// Finds the REC button by its binding name and dereferences it at once, so every caller relies on
// the panel having bound "step_rec".
juce::TextButton& recButton(PanelRig& rig)
{
    return *rig.bound<juce::TextButton>("step_rec");
}
} // namespace

TEST(StepRecordPanel, RecAndRestDriveTheTakeAndTheGridFollowsItsCursor)
{
    PanelRig rig;
    auto& grid = rig.only<StepGrid>();
    auto* rest = rig.bound<juce::TextButton>("step_rest");
    ASSERT_NE(rest, nullptr);
    EXPECT_FALSE(rest->isEnabled());
    // This first call takes whatever repaint is already pending, so each later advance() reports
    // only what the clicks below changed.
    grid.advance();

    // Clicks are made through onClick directly, so the button's own callback toggles the
    // processor's step record.
    recButton(rig).onClick();
    EXPECT_TRUE(rig.processor.stepRecord.recording());
    EXPECT_TRUE(recButton(rig).getToggleState());
    EXPECT_TRUE(rest->isEnabled());
    // The cursor appears on step 1: its column is repainted.
    EXPECT_FALSE(grid.advance().isEmpty());

    // Each REST moves the cursor one step and writes nothing, so after two of them the cursor is
    // at 2 and steps 0 and 1 keep zero flags.
    rest->onClick();
    rest->onClick();
    EXPECT_EQ(rig.processor.stepRecord.cursor(), 2);
    // The pattern set is read through load(), which gives a snapshot of what the processor holds
    // at that moment.
    const auto pattern = rig.processor.patterns.load().patterns[0];
    EXPECT_EQ(pattern.flags[0], 0);
    EXPECT_EQ(pattern.flags[1], 0);

    recButton(rig).onClick();
    EXPECT_FALSE(rig.processor.stepRecord.recording());
    EXPECT_FALSE(recButton(rig).getToggleState());
    // Stopping removes the cursor, so one repaint is due for its column. The next advance() has
    // nothing left to report.
    EXPECT_FALSE(grid.advance().isEmpty());
    EXPECT_TRUE(grid.advance().isEmpty());
}

TEST(StepRecordPanel, TheGridTakesADroppedMidiFileAndNothingElse)
{
    PanelRig rig;
    auto& grid = rig.only<StepGrid>();
    const juce::TemporaryFile midi(".mid"), text(".txt");
    writeLine(midi.getFile());
    ASSERT_TRUE(text.getFile().replaceWithText("0:0"));

    // A text file is refused. Two paths are also refused, even when both name the same MIDI file,
    // so only a single MIDI file is taken.
    EXPECT_FALSE(grid.isInterestedInFileDrag({text.getFile().getFullPathName()}));
    EXPECT_FALSE(
        grid.isInterestedInFileDrag({midi.getFile().getFullPathName(), midi.getFile().getFullPathName()}));
    ASSERT_TRUE(grid.isInterestedInFileDrag({midi.getFile().getFullPathName()}));

    // A copy is kept so the refused drop can be shown to leave the whole pattern set unchanged.
    const PatternSet before = rig.processor.patterns.load();
    grid.filesDropped({text.getFile().getFullPathName()}, 10, 10);
    EXPECT_TRUE(rig.processor.patterns.load() == before);
    grid.filesDropped({midi.getFile().getFullPathName()}, 10, 10);
    // The line lands in pattern 0. Only the first 20 characters are compared: four steps made from
    // the notes, then a rest.
    EXPECT_EQ(rig.processor.patterns.load().patterns[0].toString().substr(0, 20), "1:0;3:2;1:4;1:6;0:0;");
    EXPECT_EQ(rig.processor.panelUndo.undoName(), "Import MIDI");
}

TEST(StepRecordPanel, TheMenuSaysWhatAnImportLeftOutOrWhyItTookNothing)
{
    PanelRig rig;
    auto& menu = rig.only<HeaderMenu>();
    juce::StringArray told;
    // Messages are collected instead of shown, so the test can read exactly what each import
    // reported.
    menu.tell = [&told](const juce::String&, const juce::String& message) { told.add(message); };
    // Selecting 6 makes the import start at G, as the expected message below shows.
    rig.setReal("ptn_select", 6.0f);

    // 40 sixteenths from G on: G and H take 32, 8 are left out.
    const juce::TemporaryFile longLine(".mid"), broken(".mid");
    // Builds 40 notes, one every 240 ticks at 960 per quarter (a sixteenth each), each held 100
    // ticks. This is more than two patterns can take.
    juce::MidiMessageSequence track;
    for (int step = 0; step < 40; ++step)
    {
        track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)90), step * 240.0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), step * 240.0 + 100.0);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote(960);
    file.addTrack(track);
    {
        juce::FileOutputStream out(longLine.getFile());
        ASSERT_TRUE(file.writeTo(out));
    }
    // This file begins with the MIDI header's tag but holds nothing else that parses.
    ASSERT_TRUE(broken.getFile().replaceWithText("MThd but no more"));

    menu.importMidiFrom(longLine.getFile());
    menu.importMidiFrom(broken.getFile());
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], "2 patterns from \"" + longLine.getFile().getFileName() +
                           "\" into G to H, chained; 8 notes past pattern H left out.");
    EXPECT_EQ(told[1], "\"" + broken.getFile().getFileName() + "\" is not a MIDI file.");
    // Only the first import changed anything. It chained G and H, and the broken file left the
    // chain as it was.
    EXPECT_EQ(rig.processor.patterns.load().chainText(), "GH");
}
