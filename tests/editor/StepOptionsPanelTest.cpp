// The step grid's options mode on the panel: OPTS shows the options, each
// click or right-click and each new seed is one undo step.

#include "tests/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace morvek;
using namespace morvek::ui;

using editortest::mouseAt;
using paneltest::PanelRig;

namespace
{
// The centre of a step grid cell; rows 0 STEP, 1 CHANCE, 2 COND, 3 RATCHET.
juce::Point<float> cell(StepGrid& grid, int row, int column)
{
    // Uses the grid's actual width on the panel rather than a fixed 700, with the same margin and
    // gaps as the grid tests.
    const float pitch = ((float)grid.getWidth() - 46.0f) / 16.0f;
    const float ys[] = {12.0f, 34.0f, 52.0f, 75.0f};
    return {46.0f + (float)column * pitch + 1.5f + (pitch - 3.0f) / 2.0f, ys[row]};
}

// One full click: a press and a release with the same button at the same point.
void press(StepGrid& grid, juce::Point<float> at, bool right = false)
{
    const auto mods =
        right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    grid.mouseDown(mouseAt(grid, at, mods));
    grid.mouseUp(mouseAt(grid, at, mods));
}

Pattern patternA(PanelRig& rig)
{
    return rig.processor.patterns.load().patterns[0];
}
} // namespace

TEST(StepOptionsPanel, OptsShowsTheOptionsAndEachEditIsOneUndoStep)
{
    PanelRig rig;
    auto& grid = rig.only<StepGrid>();
    auto* opts = rig.bound<juce::TextButton>("step_options");
    ASSERT_NE(opts, nullptr);
    EXPECT_EQ(opts->getBounds(), juce::Rectangle<int>(140, 554, 56, 22));
    EXPECT_EQ(opts->getButtonText(), "OPTS");
    // The handler is called by hand, so the toggle state it reads is set first.
    opts->setToggleState(true, juce::dontSendNotification);
    opts->onClick();
    ASSERT_TRUE(grid.optionsMode());

    auto& undo = rig.processor.panelUndo;
    const auto optionsOf = [&](int step) { return patternA(rig).options[(size_t)step]; };
    // Each case clicks one option cell a number of times, sometimes right-clicks after, and names
    // the last undo step by the 1-based column. For example, two clicks on CHANCE at column 2 give
    // chance 50 and "Chance 3".
    const struct
    {
        const char* name;
        int row;
        int column;
        int clicks;
        bool thenRight;
        std::function<bool()> shows;
    } cases[] = {
        {"Chance 3", 1, 2, 2, false, [&] { return optionsOf(2).chance == 50; }},
        {"Condition 7", 2, 6, 3, false, [&] { return optionsOf(6).cycle == 1 && optionsOf(6).of == 3; }},
        {"Ratchet 16", 3, 15, 3, false, [&] { return optionsOf(15).ratchet == 4; }},
        {"Ratchet 1", 3, 0, 2, true, [&] { return optionsOf(0).isDefault(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Pattern before = patternA(rig);
        for (int i = 0; i < c.clicks; ++i)
            press(grid, cell(grid, c.row, c.column));
        if (c.thenRight)
            press(grid, cell(grid, c.row, c.column), true);
        EXPECT_TRUE(c.shows());
        const Pattern after = patternA(rig);
        EXPECT_TRUE(after.flags == before.flags && after.notes == before.notes)
            << "steps and notes untouched";
        EXPECT_EQ(undo.undoName(), juce::String(c.name));
        // Every click and right-click is its own step. Undoing that many restores the pattern, and
        // redoing them brings the edit back.
        const int edits = c.clicks + (c.thenRight ? 1 : 0);
        for (int i = 0; i < edits; ++i)
            ASSERT_TRUE(undo.undo());
        EXPECT_TRUE(patternA(rig) == before) << "each click one step";
        for (int i = 0; i < edits; ++i)
            ASSERT_TRUE(undo.redo());
        EXPECT_TRUE(patternA(rig) == after);
    }

    const uint32_t seed = patternA(rig).seed;
    // x 21 at the STEP row's height lies in the margin left of the columns; in options mode a
    // press there draws a new nonzero seed.
    press(grid, {21.0f, 12.0f});
    EXPECT_NE(patternA(rig).seed, seed);
    EXPECT_NE(patternA(rig).seed, 0u);
    EXPECT_EQ(undo.undoName(), juce::String("New seed"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(patternA(rig).seed, seed);

    opts->setToggleState(false, juce::dontSendNotification);
    opts->onClick();
    EXPECT_FALSE(grid.optionsMode());
    // With options mode off, the same press leaves the seed alone.
    press(grid, {21.0f, 12.0f});
    EXPECT_EQ(patternA(rig).seed, seed) << "the seed key belongs to the options mode";
}
