/*
 * Tests the undo history that the processor owns as panelUndo. Each kind of change made through
 * the panel, including drags, wheel notches, strip and grid clicks, toggles, the pattern buttons
 * and program loads, must form exactly one named step that undo and redo reverse. Changes from the
 * host must leave no step, and the history must outlive the editor and keep at most maxSteps.
 * soundOf turns the state into a string for before-and-after comparison. MenuRig swaps the header
 * menu's dialogs for immediate answers, so that each import finishes before its call returns.
 */
#include "editor/PluginEditor.h"
#include "presets/PresetFile.h"
#include "tests/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvek;
using namespace morvek::ui;

using editortest::mouseAt;
using paneltest::PanelRig;

namespace
{

// Everything a step may change: every parameter, the pattern, the program.
std::string soundOf(PanelRig& rig)
{
    // Holds every parameter's normalized value, then pattern 0's text, then the program index. Any
    // change to one of these makes the string differ.
    std::string sound;
    for (auto* parameter : rig.processor.getParameters())
        sound += std::to_string(parameter->getValue()) + " ";
    return sound + rig.processor.patterns.load().patterns[0].toString() + " " +
           std::to_string(rig.processor.getCurrentProgram());
}

ui::HeaderMenu& headerMenu(PanelRig& rig)
{
    return rig.only<ui::HeaderMenu>();
}

// Skips separators and appends " (off)" to disabled items, so that an expected list also checks
// which items are enabled.
juce::StringArray menuTexts(PanelRig& rig)
{
    juce::StringArray texts;
    const juce::PopupMenu menu = headerMenu(rig).menu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            texts.add(it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
    return texts;
}

bool undoKey(PanelRig& rig, bool shift)
{
    const auto mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    // Command+Z for undo, plus Shift for redo. The return value tells whether the panel handled
    // the key.
    return rig.panel.keyPressed(juce::KeyPress('Z', juce::ModifierKeys(mods), 0));
}

// The centre of a step grid cell; rows 0 STEP, 1 ACCENT, 2 SLIDE, 3 NOTE.
juce::Point<float> cell(ui::StepGrid& grid, int row, int column)
{
    // The grid has a 46-pixel left margin, followed by 16 columns of equal pitch. For example, a
    // width of 686 gives a pitch of 40, so column 4's centre is at 46 + 160 + 1.5 + 18.5 = 226.
    const float pitch = ((float)grid.getWidth() - 46.0f) / 16.0f;
    const float ys[] = {12.0f, 34.0f, 52.0f, 75.0f};
    return {46.0f + (float)column * pitch + 1.5f + (pitch - 3.0f) / 2.0f, ys[row]};
}

// Each case starts from program 3 with an empty history. It must change the sound and name its
// step; one undo must then restore the exact earlier state and leave nothing to undo, and redo
// must bring back the changed state. A drag made of many events must therefore merge into one
// step.
TEST(PanelUndo, EachKindOfPanelChangeIsOneStepUndoneAndRedone)
{
    PanelRig rig;
    auto& undo = rig.processor.panelUndo;
    auto& grid = rig.only<ui::StepGrid>();
    auto& cutoff = *rig.bound<juce::Slider>("cutoff");
    auto& filterMode = *rig.bound<ui::ChoiceStrip>("filter_mode");
    auto& mono = *rig.bound<juce::ToggleButton>("mono");
    const auto centre = cutoff.getLocalBounds().getCentre().toFloat();

    // Each change as the panel makes it, with the step's name.
    const struct Case
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"Cutoff",
         [&]
         {
             cutoff.mouseDown(mouseAt(cutoff, centre));
             for (int dy = 4; dy <= 40; dy += 4)
                 cutoff.mouseDrag(mouseAt(cutoff, centre.translated(0.0f, (float)dy)));
             cutoff.mouseUp(mouseAt(cutoff, centre.translated(0.0f, 40.0f)));
         }},
        {"Cutoff",
         [&]
         {
             juce::MouseWheelDetails notch{0.0f, -0.1f, false, false, false};
             // No button held, and a new time for each notch: the slider
             // takes a wheel event only once per time stamp.
             for (int i = 0; i < 6; ++i)
             {
                 juce::Thread::sleep(2);
                 cutoff.mouseWheelMove(mouseAt(cutoff, centre, juce::ModifierKeys()), notch);
             }
         }},
        {"Filter Mode",
         [&] {
             // A point low in the vertical 48×80 strip. The ASSERT_NE below fails if program 3
             // already selects that segment.
             filterMode.mouseDown(mouseAt(filterMode, {4.0f, 70.0f}));
         }},
        {"Mono", [&] { mono.setToggleState(!mono.getToggleState(), juce::sendNotificationSync); }},
        {"Accent 5",
         [&]
         {
             grid.mouseDown(mouseAt(grid, cell(grid, 1, 4)));
             grid.mouseUp(mouseAt(grid, cell(grid, 1, 4)));
         }},
        {"Note 3",
         [&]
         {
             // Drags upward 45 pixels in 3-pixel moves from the note row. Step names count from 1,
             // so column 2 is "Note 3" and column 4 is "Accent 5".
             const auto start = cell(grid, 3, 2);
             grid.mouseDown(mouseAt(grid, start));
             for (int dy = 3; dy <= 45; dy += 3)
                 grid.mouseDrag(mouseAt(grid, start.translated(0.0f, (float)-dy)));
             grid.mouseUp(mouseAt(grid, start.translated(0.0f, -45.0f)));
         }},
        {"Random pattern", [&] { rig.click("GEN"); }},
        {"Clear pattern", [&] { rig.click("CLR"); }},
    };
    for (const auto& c : cases)
    {
        rig.processor.presets.load(3);
        undo.clear();
        const std::string before = soundOf(rig);
        c.change();
        const std::string after = soundOf(rig);
        ASSERT_NE(after, before) << c.name;
        EXPECT_EQ(undo.undoName(), juce::String(c.name));

        ASSERT_TRUE(undo.undo()) << c.name;
        EXPECT_FALSE(undo.canUndo()) << c.name << ": one step only";
        EXPECT_EQ(soundOf(rig), before) << c.name;
        EXPECT_EQ(undo.redoName(), juce::String(c.name));

        ASSERT_TRUE(undo.redo()) << c.name;
        EXPECT_EQ(soundOf(rig), after) << c.name;
    }
}

// Edits cutoff and a pattern note first, so the state differs from stored program 10. The ">"
// button loads program 11 as a single "Load" step. One undo by key must restore the program index,
// both edits and the name field, and redo must restore the loaded state.
TEST(PanelUndo, AProgramLoadIsOneStepThatRestoresEveryValueAndThePattern)
{
    PanelRig rig;
    auto& undo = rig.processor.panelUndo;
    rig.processor.presets.load(10);
    rig.setReal("cutoff", 345.0f);
    editPattern(rig.processor.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)7] = -9; });
    const std::string before = soundOf(rig);

    rig.click(">");
    EXPECT_EQ(rig.processor.getCurrentProgram(), 11);
    EXPECT_EQ(undo.undoName(), "Load " + rig.processor.getProgramName(11));
    const std::string after = soundOf(rig);

    EXPECT_TRUE(undoKey(rig, false));
    EXPECT_EQ(soundOf(rig), before);
    EXPECT_EQ(rig.processor.getCurrentProgram(), 10);
    EXPECT_NEAR(rig.realValue("cutoff"), 345.0f, 1e-3f);
    EXPECT_EQ(rig.processor.patterns.load().patterns[0].notes[(size_t)7], -9);
    EXPECT_EQ(rig.nameField(), rig.processor.getProgramName(10));

    EXPECT_TRUE(undoKey(rig, true));
    EXPECT_EQ(soundOf(rig), after);
}

TEST(PanelUndo, ChangesFromTheHostAreNotSteps)
{
    PanelRig rig;
    auto& undo = rig.processor.panelUndo;
    // setReal, setCurrentProgram and editPattern act as the host would, so none of them may add a
    // step. The menu then shows Undo and Redo disabled, followed by the five file items.
    rig.setReal("cutoff", 999.0f);
    rig.processor.setCurrentProgram(20);
    editPattern(rig.processor.patterns, 0, [&](morvek::Pattern& e) { e.flags[(size_t)0] = 0; });
    EXPECT_FALSE(undo.canUndo());
    const juce::String dots(juce::CharPointer_UTF8("\xe2\x80\xa6"));
    juce::StringArray expected{"Undo (off)", "Redo (off)"};
    for (const char* item : {"Export program", "Import into slot", "Export user bank", "Import user bank",
                             "Import MIDI into pattern"})
        expected.add(item + dots);
    EXPECT_EQ(menuTexts(rig), expected);

    // A double-click reset made on the panel is a step, and performing the menu's undo item turns
    // it into a redo.
    rig.bound<juce::Slider>("resonance")
        ->mouseDoubleClick(mouseAt(*rig.bound<juce::Slider>("resonance"), {20.0f, 20.0f},
                                   juce::ModifierKeys::leftButtonModifier, 2));
    const auto texts = menuTexts(rig);
    EXPECT_EQ(texts[0], "Undo Resonance");
    headerMenu(rig).perform(ui::HeaderMenu::undoItem);
    EXPECT_EQ(menuTexts(rig)[1], "Redo Resonance");
}

TEST(PanelUndo, TheHistoryOutlivesTheEditorAndIsBounded)
{
    PanelRig rig;
    auto& undo = rig.processor.panelUndo;
    // The toggle is made in an editor that is destroyed at the end of the block. A new editor for
    // the same processor must still undo it.
    const float original = rig.realValue("mono");
    {
        MorvekOneAudioProcessorEditor editor(rig.processor);
        auto& panel = *dynamic_cast<MorvekPanel*>(editor.getChildComponent(0));
        auto* mono = dynamic_cast<juce::ToggleButton*>(panel.findChildWithID("mono"));
        mono->setToggleState(!mono->getToggleState(), juce::sendNotificationSync);
    }
    MorvekOneAudioProcessorEditor reopened(rig.processor);
    auto& panel = *dynamic_cast<MorvekPanel*>(reopened.getChildComponent(0));
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress('Z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(rig.realValue("mono"), original);

    auto& mono = *dynamic_cast<juce::ToggleButton*>(panel.findChildWithID("mono"));
    // Making three times maxSteps changes leaves only the newest maxSteps undoable.
    for (int i = 0; i < 3 * morvek::PanelUndo::maxSteps; ++i)
        mono.setToggleState(!mono.getToggleState(), juce::sendNotificationSync);
    int steps = 0;
    while (undo.undo())
        ++steps;
    EXPECT_EQ(steps, morvek::PanelUndo::maxSteps);
}

// The import and export items after the file is chosen, with the dialogs
// answered by the test.
struct MenuRig : PanelRig
{
    ui::HeaderMenu& menu = headerMenu(*this);
    juce::StringArray told;
    // The reply that every confirm receives.
    bool answer = true;
    // The slot that chooseSlot hands on; slotOffered records the slot the menu suggested.
    int slotChosen = 0;
    int slotOffered = 0;

    MenuRig()
    {
        menu.tell = [this](const juce::String&, const juce::String& message) { told.add(message); };
        // Each callback runs its continuation at once, so the import calls finish before they
        // return.
        menu.confirm = [this](const juce::String&, std::function<void(bool)> then) { then(answer); };
        menu.chooseSlot = [this](int offered, std::function<void(int)> then)
        {
            slotOffered = offered;
            then(slotChosen);
        };
    }

    juce::File file(const juce::String& name) const { return bank.folder.getChildFile(name); }
};

// Exports program 42, then makes slot 5 stored and selected so that the menu offers 5. Declining
// leaves the slot and the current program untouched. Accepting writes program 42 into user[4],
// because the index is the slot minus one, and loads it as program 104, which is 99 + 5, updating
// the name field and adding a "Load" step.
TEST(HeaderMenu, ImportingAProgramAsksBeforeWritingOverAStoredSlot)
{
    MenuRig rig;
    auto& presets = rig.processor.presets;
    presets.load(42);
    const juce::File shared = rig.file("shared.morvek");
    rig.menu.exportProgramTo(shared);
    const auto factory42 = presets.program(42);

    presets.storeUser(5, "STORED");
    rig.only<juce::ComboBox>().setSelectedId(5, juce::dontSendNotification);
    presets.load(0);
    rig.slotChosen = 5;
    rig.answer = false;
    rig.menu.importProgramFrom(shared);
    EXPECT_EQ(rig.slotOffered, 5);
    EXPECT_EQ(presets.user[4].name, "STORED");
    EXPECT_EQ(rig.processor.getCurrentProgram(), 0);

    rig.answer = true;
    rig.menu.importProgramFrom(shared);
    EXPECT_EQ(presets.user[4].name, factory42.name);
    EXPECT_EQ(rig.processor.getCurrentProgram(), 104);
    EXPECT_EQ(rig.nameField(), juce::String(factory42.name));
    EXPECT_EQ(rig.processor.panelUndo.undoName(), "Load " + juce::String(factory42.name));

    // A free slot is taken without a question.
    rig.slotChosen = 9;
    rig.answer = false;
    // answer is false here, so a stored slot shows that no confirmation was asked for.
    rig.menu.importProgramFrom(shared);
    EXPECT_EQ(presets.user[8].name, factory42.name);
    EXPECT_TRUE(rig.told.isEmpty());
}

// The file holds truncated XML. Both imports must report a message that contains the file's full
// path, write no bank file, and leave user slot 0 empty.
TEST(HeaderMenu, ABadFileIsNamedAndNothingIsStored)
{
    MenuRig rig;
    rig.slotChosen = 1;
    const juce::File bad = rig.file("bad.morvek");
    bad.replaceWithText("<MorvekOneProgram formatVersion=\"1\"><Preset");
    rig.menu.importProgramFrom(bad);
    rig.menu.importBankFrom(bad);
    ASSERT_EQ(rig.told.size(), 2);
    for (const auto& message : rig.told)
        EXPECT_TRUE(message.contains(bad.getFullPathName())) << message;
    EXPECT_FALSE(rig.bank.bank().exists());
    EXPECT_TRUE(rig.processor.presets.user[0].values.empty());
}

// Exports a bank that holds FIRST and SECOND, then changes slot 2 and fills slot 3. A declined
// import leaves the bank file unchanged. A confirmed one restores SECOND, empties slot 3 because
// the export lacks it, and copies the replaced bank's text to user_presets.xml.bak beside it.
TEST(HeaderMenu, ImportingABankReplacesTheSlotsOnlyWhenConfirmedAndKeepsTheOldOne)
{
    MenuRig rig;
    auto& presets = rig.processor.presets;
    presets.storeUser(1, "FIRST");
    presets.storeUser(2, "SECOND");
    const juce::File exported = rig.file("bank export.xml");
    rig.menu.exportBankTo(exported);

    presets.storeUser(2, "CHANGED");
    presets.storeUser(3, "THIRD");
    const juce::String current = rig.bank.bank().loadFileAsString();
    rig.answer = false;
    rig.menu.importBankFrom(exported);
    EXPECT_EQ(rig.bank.bank().loadFileAsString(), current);

    rig.answer = true;
    rig.menu.importBankFrom(exported);
    EXPECT_EQ(presets.user[1].name, "SECOND");
    EXPECT_TRUE(presets.user[2].values.empty());
    EXPECT_EQ(rig.bank.bank().getSiblingFile("user_presets.xml.bak").loadFileAsString(), current);
    EXPECT_TRUE(rig.told.isEmpty());
}

} // namespace
