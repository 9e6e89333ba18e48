// The sequencer's MIDI tile: where it sits, its length cycle, and the file a
// drag hands out.

#include "editor/MidiTile.h"
#include "tests/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

TEST(MidiTile, SitsInTheSwitchRowRightOfAcidPattern)
{
    PanelRig rig;
    auto* tile = rig.bound<ui::MidiTile>("midi_tile");
    auto* acid = rig.panel.findChildWithID("arp_pattern");
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(acid, nullptr);
    EXPECT_EQ(tile->getY(), acid->getY());
    EXPECT_EQ(tile->getHeight(), acid->getHeight());
    EXPECT_GT(tile->getX(), acid->getRight());
    // The MIDI learn overlay lies over everything and takes no clicks.
    for (auto* child : rig.panel.getChildren())
    {
        // The tile itself, hidden children and the overlay are skipped, because the overlay covers
        // the whole panel by design.
        if (child != tile && child->isVisible() && dynamic_cast<ui::MidiLearnOverlay*>(child) == nullptr)
        {
            EXPECT_FALSE(child->getBounds().intersects(tile->getBounds())) << child->getComponentID();
        }
    }
}

TEST(MidiTile, ClicksCycleTheLengthItShowsAndKeeps)
{
    PanelRig rig;
    auto& tile = *rig.bound<ui::MidiTile>("midi_tile");
    const juce::Point<float> centre = tile.getLocalBounds().getCentre().toFloat();
    // Four clicks come back to the starting length, so the starting value is 4 and the cycle runs
    // 4 → 8 → 1 → 2 → 4.
    const int expected[] = {8, 1, 2, 4};
    juce::Image before = render(tile);
    for (const int bars : expected)
    {
        // One click is a down followed by an up at the centre, and the length is checked only
        // after both.
        tile.mouseDown(mouseAt(tile, centre));
        tile.mouseUp(mouseAt(tile, centre));
        EXPECT_EQ(rig.processor.midiTileBars, bars);
        const juce::Image after = render(tile);
        // Each new length must change the drawing, compared with the render after the previous
        // click.
        EXPECT_FALSE(sameImage(before, after)) << "the length shows";
        before = after;
    }
    // The length lives in the processor, not the tile. A second panel built on the same processor
    // starts from 2, and one click moves it to 4.
    rig.processor.midiTileBars = 2;
    MorvekPanel reopened(rig.processor);
    auto& again = *dynamic_cast<ui::MidiTile*>(reopened.findChildWithID("midi_tile"));
    again.mouseDown(mouseAt(again, centre));
    again.mouseUp(mouseAt(again, centre));
    EXPECT_EQ(rig.processor.midiTileBars, 4) << "a reopened panel goes on from the kept length";
}

TEST(MidiTile, TheDragFileIsTheExportOfTheShownLength)
{
    // A temporary folder of this test's own: tests run side by side.
    const auto tmp = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("morvek-tile-" + juce::Uuid().toString());
    // Each run gets a fresh folder named with a new UUID, so parallel runs do not share drag
    // files.
    ASSERT_TRUE(tmp.createDirectory());
    ::setenv("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    PanelRig rig;
    rig.processor.midiTileBars = 2;
    auto& tile = *rig.bound<ui::MidiTile>("midi_tile");
    // `writeDragFile` writes the file for the length the processor holds, which is 2 bars here.
    const auto file = tile.writeDragFile();
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getParentDirectory(), ui::MidiTile::dragFolder());
    // The expected file name comes from `exportArpeggio` for the same processor and bar count.
    const auto expected = morvek::exportArpeggio(rig.processor, 2);
    EXPECT_EQ(file.getFileName(), expected.fileName);

    juce::FileInputStream in(file);
    juce::MidiFile back;
    ASSERT_TRUE(back.readFrom(in));
    // The last timestamp is 2 × 4 × 960 = 7680 ticks, which is two bars of four beats at 960 ticks
    // each.
    EXPECT_EQ(back.getLastTimestamp(), 2 * 4 * 960.0);
    ::unsetenv("TMPDIR");
    // The environment variable is restored and the folder removed so later tests in the process
    // see the normal temp location.
    tmp.deleteRecursively();
}
