/*
 * Tests the pattern tool row and the chain editor on a panel whose patterns ToolsRig sets up:
 * shift, rotate, copy and paste, the dragged length control and the keyboard-driven chain editor.
 * Each edit is expected to be one named step in the processor's panel undo. The row's length and
 * chain displays are read back after edits and after undos. ToolsRig selects B and clears the
 * history before any test acts, so every undo step a test sees comes from that test.
 */
#include "tests/editor/PanelTestSupport.h"

#include <functional>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

namespace
{
// A panel whose patterns are known: A cleared at length 6 with note 5 on
// step 3, B drawn from a fixed seed at length 10, the chain "AB", B edited.
struct ToolsRig : PanelRig
{
    // These references are bound after the PanelRig base is built, so the panel and its single
    // PatternTools and ChainEditor already exist.
    PatternTools& tools = only<PatternTools>();
    ChainEditor& chain = only<ChainEditor>();
    PanelUndo& history = processor.panelUndo;

    ToolsRig()
    {
        // A, B, their lengths and the chain are all written in one update. B is then selected and
        // the history cleared, so the setup itself leaves nothing to undo.
        processor.patterns.update(
            [](PatternSet& set)
            {
                set.patterns[0] = PanelService::clearedPattern();
                set.patterns[0].notes[3] = 5;
                set.lengths[0] = 6;
                // A fixed seed makes B the same drawn pattern on every run.
                juce::Random random(28);
                set.patterns[1] = PanelService::drawRandomPattern(random);
                set.lengths[1] = 10;
                set.readChainText("AB");
            });
        setReal("ptn_select", 1.0f);
        history.clear();
        // Both displays are refreshed by hand so they start from the patterns just written.
        tools.refresh();
        chain.refresh();
    }

    // The child found by ID is dereferenced unchecked, so the ID must exist among the tools'
    // direct children.
    juce::Component& control(const char* id) { return *tools.findChildWithID(id); }
    // Calls the click handler directly; a control that is not a Button makes the reference
    // dynamic_cast throw std::bad_cast.
    void press(const char* id) { dynamic_cast<juce::Button&>(control(id)).onClick(); }
    PatternSet set() const { return processor.patterns.load(); }
    // Returns whether the chain editor handled the key; a false result lets the caller pass the
    // key on to the panel.
    bool key(const juce::KeyPress& k) { return chain.keyPressed(k); }
};

// A drag on `c` from `from` to `to`.
juce::MouseEvent dragEvent(juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    // Both times are the same instant. The event's position is `to` and its mouse-down position is
    // `from`, with the left button held, and `c` is both the event and originating component.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), to,
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                            0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, true);
}
} // namespace

// Each tool edits B, the pattern edited, as one undo step the display follows.
TEST(PatternTools, EachToolIsOneUndoStepOnTheEditedPattern)
{
    struct Case
    {
        const char* button;
        const char* step;
        std::function<void(PatternSet&)> expected;
    };
    // Each case gives the button, the undo name it should leave, and the same edit made by
    // patternedit on B at its length 10. The tool's result is therefore compared with a direct
    // call.
    const Case cases[] = {
        {"ptn_shift_left", "Shift B left",
         [](PatternSet& s) { s.patterns[1] = patternedit::shiftSteps(s.patterns[1], 10, -1); }},
        {"ptn_shift_right", "Shift B right",
         [](PatternSet& s) { s.patterns[1] = patternedit::shiftSteps(s.patterns[1], 10, 1); }},
        {"ptn_rotate", "Rotate notes B",
         [](PatternSet& s) { s.patterns[1] = patternedit::rotateNotes(s.patterns[1], 10, 1); }},
    };
    for (const auto& c : cases)
    {
        ToolsRig rig;
        PatternSet expected = rig.set();
        c.expected(expected);
        rig.press(c.button);
        EXPECT_EQ(rig.set(), expected) << c.button;
        EXPECT_EQ(rig.history.undoName(), c.step);
        // After one Command+Z through the panel nothing is left to undo, which shows the tool made
        // exactly one step.
        rig.panel.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
        EXPECT_FALSE(rig.history.canUndo()) << c.button;
    }
}

TEST(PatternTools, CopyOfOnePatternPastesOntoAnotherWithItsLength)
{
    ToolsRig rig;
    // The rig never copies anything, so paste starts disabled.
    EXPECT_FALSE(rig.control("ptn_paste").isEnabled()) << "nothing copied";
    rig.setReal("ptn_select", 0.0f);
    EXPECT_EQ(rig.tools.lengthText(), "LEN 6") << "the display follows the selection";
    rig.press("ptn_copy");
    EXPECT_TRUE(rig.control("ptn_paste").isEnabled());
    EXPECT_FALSE(rig.history.canUndo()) << "a copy changes no sound";

    rig.setReal("ptn_select", 2.0f);
    // Pasting onto C carries A's notes and also its length 6. The step is named after the source
    // and the target.
    rig.press("ptn_paste");
    EXPECT_EQ(rig.set().patterns[2], rig.set().patterns[0]);
    EXPECT_EQ(rig.set().lengthOf(2), 6);
    EXPECT_EQ(rig.tools.lengthText(), "LEN 6");
    EXPECT_EQ(rig.history.undoName(), "Paste A to C");
}

TEST(PatternTools, LengthIsDraggedAsOneStepAndReadBack)
{
    struct Case
    {
        int start, pixelsUp, length;
    };
    // Each row is a start length, the pixels dragged upward and the expected length. It is one
    // step per whole 6 pixels, truncated toward zero, kept between 1 and 16. For example, 30 up
    // from 10 gives 15, 300 gives 16, -11 gives 9 and -12 gives 8.
    const Case cases[] = {
        {10, 0, 10}, {10, 5, 10},  {10, 6, 11},  {10, 30, 15}, {10, 300, 16},
        {10, -6, 9}, {10, -11, 9}, {10, -12, 8}, {1, -40, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternTools::draggedLength(c.start, c.pixelsUp), c.length) << c.start << " " << c.pixelsUp;

    ToolsRig rig;
    auto& len = rig.control("ptn_len");
    EXPECT_EQ(rig.tools.lengthText(), "LEN 10");
    // The drag passes y 5, -1 and -13 from a press at 11. The last position is 24 pixels up, and
    // 24 / 6 = 4 steps, so 10 becomes 14.
    len.mouseDown(mouseAt(len, {20.0f, 11.0f}));
    for (const float y : {5.0f, -1.0f, -13.0f})
        len.mouseDrag(dragEvent(len, {20.0f, 11.0f}, {20.0f, y}));
    len.mouseUp(dragEvent(len, {20.0f, 11.0f}, {20.0f, -13.0f}));
    EXPECT_EQ(rig.set().lengthOf(1), 14);
    EXPECT_EQ(rig.tools.lengthText(), "LEN 14");
    EXPECT_EQ(rig.history.undoName(), "Length B 14");

    rig.panel.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_FALSE(rig.history.canUndo()) << "the whole drag is one step";
    EXPECT_EQ(rig.set().lengthOf(1), 10);
    EXPECT_EQ(rig.tools.lengthText(), "LEN 10") << "the display follows the undo";
}

TEST(PatternTools, ChainEditorTypesDeletesAndMovesEntriesAtTheCaret)
{
    struct Case
    {
        juce::KeyPress key;
        const char* letters;
        int caret;
        const char* step; // the undo step it makes, empty for none
    };
    const auto shift = juce::ModifierKeys::shiftModifier;
    // The keys act in order on one editor, opened on "AB" with the caret at 2. A letter inserts at
    // the caret in either case. Shift with an arrow moves the entry just before the caret one
    // place, and the caret with it. Backspace removes the entry before the caret and Delete the
    // one after. Keys that change nothing, such as Backspace at 0 or 'i' past H, leave no undo
    // step.
    const Case cases[] = {
        {juce::KeyPress('c'), "ABC", 3, "Chain insert C"},
        {juce::KeyPress(juce::KeyPress::leftKey), "ABC", 2, ""},
        {juce::KeyPress('H'), "ABHC", 3, "Chain insert H"},
        {juce::KeyPress(juce::KeyPress::leftKey, shift, 0), "AHBC", 2, "Chain move H"},
        {juce::KeyPress(juce::KeyPress::homeKey), "AHBC", 0, ""},
        {juce::KeyPress(juce::KeyPress::backspaceKey), "AHBC", 0, ""},
        {juce::KeyPress(juce::KeyPress::deleteKey), "HBC", 0, "Chain delete A"},
        {juce::KeyPress(juce::KeyPress::rightKey), "HBC", 1, ""},
        {juce::KeyPress(juce::KeyPress::rightKey, shift, 0), "BHC", 2, "Chain move H"},
        {juce::KeyPress(juce::KeyPress::backspaceKey), "BC", 1, "Chain delete H"},
        {juce::KeyPress('i'), "BC", 1, ""},
    };
    ToolsRig rig;
    rig.tools.onOpenChain();
    ASSERT_TRUE(rig.chain.isVisible());
    EXPECT_EQ(rig.chain.caret(), 2) << "opened after the last entry";
    for (const auto& c : cases)
    {
        // Cleared for each key so that undoName reflects only that key.
        rig.history.clear();
        rig.key(c.key);
        EXPECT_EQ(rig.chain.letters(), c.letters) << c.key.getTextDescription();
        EXPECT_EQ(juce::String(rig.set().chainText()), c.letters);
        EXPECT_EQ(rig.tools.chainText(), c.letters) << "the row's display follows";
        EXPECT_EQ(rig.chain.caret(), c.caret) << c.key.getTextDescription();
        EXPECT_EQ(rig.history.undoName(), juce::String(c.step)) << c.key.getTextDescription();
    }
    EXPECT_TRUE(rig.key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(rig.chain.isVisible());
}

TEST(PatternTools, ChainEditorSaysWhatItCannotDo)
{
    ToolsRig rig;
    rig.tools.onOpenChain();
    // Fourteen letters typed after "AB" add A to H, then A to F, reaching 16 entries.
    for (int i = 0; i < 14; ++i)
        rig.chain.type(i % 8);
    EXPECT_EQ(rig.chain.letters(), "ABABCDEFGHABCDEF");
    EXPECT_TRUE(rig.chain.message().isEmpty());
    // A seventeenth entry is refused, the chain stays at 16 and the message says why.
    rig.chain.type(0);
    EXPECT_EQ(rig.chain.letters().length(), 16);
    EXPECT_EQ(rig.chain.message(), "The chain holds 16 entries at most");

    rig.processor.patterns.update([](PatternSet& set) { set.readChainText("D"); });
    rig.chain.refresh();
    // With the chain at one entry and the caret after it, Backspace would empty the chain, so the
    // editor keeps D and explains.
    rig.chain.moveCaret(1);
    rig.chain.deleteBefore();
    EXPECT_EQ(rig.chain.letters(), "D");
    EXPECT_EQ(rig.chain.message(), "The chain keeps one entry at least");

    // Undo reaches the editor: Ctrl+Z passes through it to the panel.
    rig.history.clear();
    rig.chain.type(4);
    // The editor returns false for Command+Z, so the key falls to the panel, which undoes the
    // typed E; both displays are back to D.
    EXPECT_FALSE(rig.key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    rig.panel.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ(rig.chain.letters(), "D");
    EXPECT_EQ(rig.tools.chainText(), "D");
}
