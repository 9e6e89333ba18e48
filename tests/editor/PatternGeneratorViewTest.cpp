/*
 * Tests the pattern generator overlay on the panel. The GENERATOR button opens it with the edited
 * pattern's length, and Escape hides it. WRITE generates into the pattern that ptn_select names.
 * The second test replaces drawSeed with a counter and checks, case by case, which seed each write
 * uses and whether it leaves an undo step.
 */
#include "tests/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace morvek;
using namespace morvek::ui;

using paneltest::PanelRig;

namespace
{
// Reads the pattern that ptn_select points at from the processor's current pattern set, using the
// parameter's real value directly as the index.
Pattern selectedPattern(PanelRig& rig)
{
    return rig.processor.patterns.load().patterns[(size_t)rig.realValue("ptn_select")];
}

// Searches only the direct children of `parent`, so a button nested deeper is not found; a miss
// records a test failure and then throws, since there is no button to return.
juce::Button& childButton(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == name)
            return *button;
    ADD_FAILURE() << "no button " << name;
    throw std::runtime_error("no button");
}
} // namespace

TEST(PatternGeneratorView, GenerateOpensItAndEscapeClosesIt)
{
    PanelRig rig;
    auto& view = rig.only<PatternGeneratorView>();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(rig.button("GENERATOR").getBounds(), juce::Rectangle<int>(204, 554, 84, 22));
    rig.setReal("ptn_select", 3);
    // Pattern 3, the one just selected, gets length 9, so the opened view can be seen to take its
    // length from the edited pattern.
    rig.processor.patterns.update([](PatternSet& set) { set.lengths[3] = 9; });
    rig.click("GENERATOR");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.settings().length, 9) << "the edited pattern's length";
    EXPECT_TRUE(view.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(view.isVisible());
}

TEST(PatternGeneratorView, WriteUsesTheShownSeedWhenLockedAndANewOneOtherwise)
{
    PanelRig rig;
    auto& view = rig.only<PatternGeneratorView>();
    // Every seed the view draws comes from this counter, 500 and then 501, so the unlocked cases
    // know which seed to expect.
    uint32_t nextSeed = 500;
    view.drawSeed = [&] { return nextSeed++; };
    rig.setReal("ptn_select", 1);
    rig.click("GENERATOR");
    childButton(view, "BLUES").onClick();
    childButton(view, "2 OCT").onClick();

    // The four writes run in order on one view state. Both locked writes use the shown seed 77,
    // and the second one finds the pattern already equal to what it writes. The unlocked writes
    // draw 500 and then 501.
    const struct Case
    {
        bool locked;
        uint32_t seedWritten;
        bool changes; // the same seed again writes the same pattern: nothing to undo
    } cases[] = {{true, 77, true}, {true, 77, false}, {false, 500, true}, {false, 501, true}};
    generator::Settings s = view.settings();
    ASSERT_EQ(s.scale, generator::Scale::Blues);
    ASSERT_EQ(s.octaves, 2);
    s.seed = 77;
    view.setSettings(s);
    for (const auto& c : cases)
    {
        view.setSeedLocked(c.locked);
        const Pattern before = selectedPattern(rig);
        // Cleared before each write, so undoName shows only what this write left: empty when the
        // pattern did not change.
        rig.processor.panelUndo.clear();
        childButton(view, "WRITE").onClick();
        s.seed = c.seedWritten;
        EXPECT_EQ(view.settings().seed, c.seedWritten);
        // The expected pattern is generated from the settings with the written seed, starting from
        // the pattern as it was before this write.
        EXPECT_TRUE(selectedPattern(rig) == generator::generate(s, before)) << c.seedWritten;
        EXPECT_EQ(rig.processor.panelUndo.undoName(), c.changes ? "Generate pattern" : "") << c.seedWritten;
    }
}
