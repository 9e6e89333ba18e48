/*
 * Tests the program browser overlay and the program header. Ctrl+F opens the browser, a typed
 * query narrows the shown list, and Enter, the arrow keys and the < and > buttons load programs.
 * Stars are written to the favourites file, and the A/B sound slots switch and are undone. The
 * last test installs a recorder as the panel's cached image and checks the redraw after a new
 * query. Repainting only the areas the browser marks dirty must give the same pixels as a full
 * repaint.
 */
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
    // The shortcut goes to the panel, not the browser, and the panel reports it handled.
    EXPECT_TRUE(rig.panel.keyPressed(juce::KeyPress('f', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(browser.isVisible());

    // The words match in either order and case; only program 15, TUBE SUB, contains both.
    browser.setSearchText("sub TUBE");
    EXPECT_EQ(browser.shown(), std::vector<int>{15});
    EXPECT_TRUE(browser.keyPressed(returnKey));
    EXPECT_EQ(rig.processor.presets.current, 15);
    EXPECT_EQ(rig.nameField(), "TUBE SUB");
    EXPECT_EQ(rig.processor.panelUndo.undoName(), "Load TUBE SUB");
    // Undoing through the panel service returns to program 0, the one current before the load.
    EXPECT_TRUE(rig.processor.panelService.undo());
    EXPECT_EQ(rig.processor.presets.current, 0);

    EXPECT_TRUE(browser.keyPressed(escapeKey));
    EXPECT_FALSE(browser.isVisible());
}

TEST(ProgramBrowser, UpAndDownMoveFromTheCurrentProgram)
{
    PanelRig rig;
    auto& browser = rig.only<ProgramBrowser>();
    // The program is loaded before the browser opens, so the selection starts on 3. Down, down, up
    // then ends on 4.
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
    // Program 40 is starred but falls outside the BASS filter, so the arrows skip it, yet it must
    // still be saved.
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
    // Starting from the rig's program, > goes to 17 and 25 and then wraps to 17; < from 17 wraps
    // back to 25.
    for (const Step step : {Step{">", 17}, Step{">", 25}, Step{">", 17}, Step{"<", 25}})
    {
        rig.click(step.button);
        EXPECT_EQ(rig.processor.presets.current, step.expected) << step.button;
    }
    // With the filter cleared, > from 25 moves to the next program, 26.
    browser.setFilter({});
    rig.click(">");
    EXPECT_EQ(rig.processor.presets.current, 26) << "with no filter, the 200 programs";

    // A fresh Favourites reads the browser's file back and finds all three stars, 40 included.
    Favourites kept;
    EXPECT_TRUE(kept.read(browser.favouritesFile));
    EXPECT_EQ(kept.programs(), (std::set<int>{17, 25, 40}));
}

TEST(ProgramBrowser, TheHeaderSwitchesAndCopiesSoundSlots)
{
    PanelRig rig;
    // Clicking B selects slot 1 and lights its toggle; a cutoff set while in B survives a switch
    // to A and back.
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
    // One Ctrl+Z on the panel undoes the last switch and returns to slot A.
    EXPECT_TRUE(rig.panel.keyPressed(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ(rig.processor.panelService.soundSlot(), 0);
    EXPECT_TRUE(rig.button("A").getToggleState());
}

namespace
{
// Takes note of every area a component or its children ask to have painted
// again; the component keeps painting itself.
struct RepaintRecorder : juce::CachedComponentImage
{
    juce::RectangleList<int> dirty;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area);
        return true;
    }
    void releaseResources() override {}
};

// Pixels where two same-sized images differ, leaving out those on the inner
// edge of `painted` that differ by up to two levels: JUCE's software renderer
// blends the last pixel of an anti-aliased span cut by the clip with 255/256
// of its cover.
int differingPixels(const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& painted)
{
    // Points beyond the image's edge are simply outside the painted region, so edge pixels of the
    // image can count as seam.
    const auto inside = [&painted](int x, int y) { return painted.containsPoint({x, y}); };
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt(x, y), pb = b.getPixelAt(x, y);
            // A seam pixel lies inside the painted region with at least one of its four neighbours
            // outside it.
            const bool seam = inside(x, y) &&
                              !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
            // Every other differing pixel counts, and so does a seam pixel that is more than 2
            // levels off.
            if (pa != pb && !(seam && editortest::distance(pa, pb) <= 2))
                ++count;
        }
    return count;
}
} // namespace

// A screen that is only painted again where the browser asks shows what
// painting it whole shows, the count of matches at its top included.
TEST(ProgramBrowser, WhatATypedQueryChangesIsPaintedAgain)
{
    PanelRig rig;
    auto& browser = rig.only<ProgramBrowser>();
    browser.open();
    rig.panel.setVisible(true);
    // Installed on the panel so that the areas the browser invalidates inside it are collected; it
    // is removed again at the end.
    auto* recorder = new RepaintRecorder;
    rig.panel.setCachedComponentImage(recorder);
    // The queries narrow, miss everything and then clear, so the list shrinks, empties and grows
    // back.
    for (const char* query : {"acid", "acid sub", "zzz", ""})
    {
        // The screen starts as a full render of the browser before the query.
        auto screen = editortest::render(browser);
        recorder->dirty.clear();
        browser.setSearchText(query);
        // The areas are recorded relative to the panel; subtracting the browser's position puts
        // them in the browser's own image.
        recorder->dirty.offsetAll(-browser.getPosition());
        {
            juce::Graphics g(screen);
            // Only the recorded areas are repainted onto the old screen; with none recorded the
            // clip is empty and nothing is drawn.
            if (g.reduceClipRegion(recorder->dirty))
                browser.paintEntireComponent(g, false);
        }
        // The patched screen must match a fresh full render, seam pixels within 2 levels excepted.
        EXPECT_EQ(differingPixels(screen, editortest::render(browser), recorder->dirty), 0) << query;
    }
    rig.panel.setCachedComponentImage(nullptr);
}
