#include "tests/editor/PanelTestSupport.h"

using namespace morvek;
using namespace morvek::ui;
using namespace morvek::ui::paneltest;

namespace
{
const juce::KeyPress returnKey{juce::KeyPress::returnKey};
const juce::KeyPress escapeKey{juce::KeyPress::escapeKey};
const juce::KeyPress downKey{juce::KeyPress::downKey};
const juce::KeyPress upKey{juce::KeyPress::upKey};
} // namespace

TEST(ProgramBrowser, ATypedQueryNarrowsTheListAndEnterLoadsAsOneUndoStep)
{
    PanelRig rig;
    auto& browser = rig.only<ProgramBrowser>();
    EXPECT_FALSE(browser.isVisible());
    EXPECT_TRUE(rig.panel.keyPressed(juce::KeyPress('f', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(browser.isVisible());

    browser.setSearchText("sub TUBE");
    EXPECT_EQ(browser.shown(), std::vector<int>{15});
    EXPECT_TRUE(browser.keyPressed(returnKey));
    EXPECT_EQ(rig.processor.presets.current, 15);
    EXPECT_EQ(rig.nameField(), "TUBE SUB");
    EXPECT_EQ(rig.processor.panelUndo.undoName(), "Load TUBE SUB");
    EXPECT_TRUE(rig.processor.panelService.undo());
    EXPECT_EQ(rig.processor.presets.current, 0);

    EXPECT_TRUE(browser.keyPressed(escapeKey));
    EXPECT_FALSE(browser.isVisible());
}

TEST(ProgramBrowser, UpAndDownMoveFromTheCurrentProgram)
{
    PanelRig rig;
    auto& browser = rig.only<ProgramBrowser>();
    rig.processor.panelService.loadProgram(3);
    browser.open();
    browser.setSearchText("acid");
    ASSERT_EQ(browser.shown().size(), 14u);
    EXPECT_EQ(browser.selectedProgram(), 3);
    browser.keyPressed(downKey);
    browser.keyPressed(downKey);
    browser.keyPressed(upKey);
    EXPECT_EQ(browser.selectedProgram(), 4);
    browser.keyPressed(returnKey);
    EXPECT_EQ(rig.processor.presets.current, 4);
}

TEST(ProgramBrowser, TheArrowsStepThroughTheFilterAndStarsAreKept)
{
    PanelRig rig;
    auto& browser = rig.only<ProgramBrowser>();
    browser.open();
    browser.toggleFavourite(17);
    browser.toggleFavourite(25);
    browser.toggleFavourite(40); // a star outside BASS
    browser.setFilter({"", "BASS", true});
    ASSERT_EQ(browser.shown(), (std::vector<int>{17, 25}));

    struct Step
    {
        const char* button;
        int expected;
    };
    for (const Step step : {Step{">", 17}, Step{">", 25}, Step{">", 17}, Step{"<", 25}})
    {
        rig.click(step.button);
        EXPECT_EQ(rig.processor.presets.current, step.expected) << step.button;
    }
    browser.setFilter({});
    rig.click(">");
    EXPECT_EQ(rig.processor.presets.current, 26) << "with no filter, the 200 programs";

    Favourites kept;
    EXPECT_TRUE(kept.read(browser.favouritesFile));
    EXPECT_EQ(kept.programs(), (std::set<int>{17, 25, 40}));
}

TEST(ProgramBrowser, TheHeaderSwitchesAndCopiesSoundSlots)
{
    PanelRig rig;
    rig.click("B");
    EXPECT_EQ(rig.processor.panelService.soundSlot(), 1);
    EXPECT_TRUE(rig.button("B").getToggleState());
    EXPECT_FALSE(rig.button("A").getToggleState());
    rig.setReal("cutoff", 321.0f);
    const float inB = rig.realValue("cutoff");
    rig.click("A");
    EXPECT_NE(rig.realValue("cutoff"), inB);
    rig.click("B");
    EXPECT_EQ(rig.realValue("cutoff"), inB);
    EXPECT_TRUE(rig.panel.keyPressed(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(rig.processor.panelService.soundSlot(), 0);
    EXPECT_TRUE(rig.button("A").getToggleState());
}
