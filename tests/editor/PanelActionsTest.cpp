/*
 * Checks what the panel's buttons, combo box, name field, wheels and step grid do to the
 * processor. Programs 0–99 are factory and 100–199 are user, with user slot n at program 99 + n.
 * `PanelRig` clicks buttons by their text and reads back the name field and selected slot.
 * `nameOf` gives the name the field should show, and `fromNoteTable` checks generated notes
 * against `PanelService::randomNotes`.
 */
#include "tests/editor/PanelTestSupport.h"

#include "editor/PanelActions.h"

#include <algorithm>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

namespace
{
bool fromNoteTable(int note)
{
    // A linear search of the note table; true only when the note is one of its entries.
    return std::find(std::begin(PanelService::randomNotes), std::end(PanelService::randomNotes), note) !=
           std::end(PanelService::randomNotes);
}

// The name a program is stored under.
juce::String nameOf(MorvekOneAudioProcessor& processor, int program)
{
    return juce::String(processor.presets.program(program).name);
}
} // namespace

TEST(PanelActions, ProgramButtonsStepAroundTheRing)
{
    struct Case
    {
        const char* button;
        int from, to;
    };
    const Case cases[] = {
        {">", 199, 0}, {"<", 0, 199}, {">", 5, 6}, {"<", 100, 99}, {">", 99, 100}, {"<", 150, 149},
    };
    PanelRig rig;
    for (const auto& c : cases)
    {
        rig.processor.presets.load(c.from);
        rig.click(c.button);
        EXPECT_EQ(rig.processor.presets.current, c.to) << c.button << c.from;
        EXPECT_EQ(rig.nameField(), nameOf(rig.processor, c.to)) << c.button << c.from;
    }
}

TEST(PanelActions, SelectingASlotLoadsItsProgram)
{
    PanelRig rig;
    auto& box = rig.only<juce::ComboBox>();
    // Slot IDs 1–100 load programs 100–199; for example, slot 7 gives 99 + 7 = 106.
    for (const int slot : {7, 100, 1})
    {
        // Each selection starts from factory program 3, so loading the slot must actually change
        // the current program.
        rig.processor.presets.load(3);
        box.setSelectedId(slot, juce::sendNotificationSync);
        EXPECT_EQ(rig.processor.presets.current, 99 + slot) << slot;
        EXPECT_EQ(rig.nameField(), nameOf(rig.processor, 99 + slot)) << slot;
    }
}

TEST(PanelActions, SavingStoresTheCleanedNameIntoTheChosenSlot)
{
    struct Case
    {
        int slot;
        juce::String typed, stored;
    };
    const Case cases[] = {
        {3, "", "USER 003"},
        {4, "    ", "USER 004"},
        {7, "  acid bass  ", "ACID BASS"},
        {12, "abcdefghijklmnopqrstuvwxyz0123", "ABCDEFGHIJKLMNOPQRSTUV"},
    };
    PanelRig rig;
    auto& box = rig.only<juce::ComboBox>();
    auto& field = rig.only<juce::TextEditor>();
    for (const auto& c : cases)
    {
        rig.processor.presets.load(2);
        // Without notification the slot is only selected, not loaded, so program 2 stays current
        // until SAVE.
        box.setSelectedId(c.slot, juce::dontSendNotification);
        field.setText(c.typed, false);
        // Each case sets a different cutoff, so the check shows SAVE stored the live parameter
        // values.
        rig.setReal("cutoff", 300.0f + (float)c.slot);

        rig.click("SAVE");
        // User slots are 1-based in the combo box and 0-based in `user`.
        const auto& stored = rig.processor.presets.user[(size_t)c.slot - 1];
        EXPECT_EQ(juce::String(stored.name), c.stored);
        EXPECT_FLOAT_EQ(stored.values.at("cutoff"), 300.0f + (float)c.slot);
        EXPECT_EQ(rig.processor.presets.current, 99 + c.slot);
        EXPECT_EQ(rig.selectedSlot(), c.slot);
        EXPECT_EQ(rig.nameField(), c.stored);
    }
    // After the saves the bank file must exist on disk.
    EXPECT_TRUE(rig.bank.bank().existsAsFile());
}

TEST(PanelActions, NameFieldFollowsAProgramChangeMadeElsewhereWithinOneTick)
{
    PanelRig rig;
    auto& service = rig.processor.panelService;
    struct Case
    {
        int program, slot;
    };
    // Program 150 selects slot 51. Switching to factory program 0 leaves slot 51 selected, so a
    // factory program keeps the last user slot.
    for (const auto c : {Case{42, 1}, {150, 51}, {0, 51}})
    {
        rig.processor.setCurrentProgram(c.program);
        // The program is changed as from outside the panel, and `noticeProgramChange` stands for
        // the service's next tick.
        service.noticeProgramChange();
        EXPECT_EQ(rig.nameField(), nameOf(rig.processor, c.program)) << c.program;
        EXPECT_EQ(rig.selectedSlot(), c.slot) << c.program;
    }
}

TEST(PanelActions, RandomKeepsTheBeatsAndDrawsNotesFromTheTable)
{
    PanelRig rig;
    // 200 runs give the random generator room to break the rules below.
    for (int run = 0; run < 200; ++run)
    {
        rig.click("GEN");
        const morvek::Pattern pattern = rig.processor.patterns.load().patterns[0];
        for (int i = 0; i < 16; ++i)
        {
            if (i % 4 == 0)
            {
                // Steps 0, 4, 8 and 12 must keep bit 0 set.
                EXPECT_EQ(pattern.flags[i] & 1, 1) << i;
            }
            // No step may set any flag above the lowest three bits.
            EXPECT_EQ(pattern.flags[i] & ~7, 0) << i;
            EXPECT_TRUE(fromNoteTable(pattern.notes[i])) << (int)pattern.notes[i];
        }
    }
}

TEST(PanelActions, ClearTurnsEveryStepOnAtTheRoot)
{
    PanelRig rig;
    // GEN runs first so that CLR acts on a pattern that differs from the cleared one.
    rig.click("GEN");
    rig.click("CLR");
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(rig.processor.patterns.load().patterns[0].flags[(size_t)i], 1) << i;
        EXPECT_EQ(rig.processor.patterns.load().patterns[0].notes[(size_t)i], 0) << i;
    }
}

TEST(PanelActions, WheelsStoreIntoTheProcessor)
{
    PanelRig rig;
    const auto wheels = rig.all<ui::Wheel>();
    // `all` returns the pitch wheel first and the mod wheel second.
    ASSERT_EQ(wheels.size(), 2u);
    auto& pitch = *wheels[0];
    auto& mod = *wheels[1];
    const float top = 0.0f, middle = (float)pitch.getHeight() / 2.0f;

    pitch.mouseDown(mouseAt(pitch, {10.0f, top}));
    // A press at the top sends the pitch wheel to 1. On release it springs back to 0.
    EXPECT_FLOAT_EQ(rig.processor.pitchWheel.load(), 1.0f);
    pitch.mouseUp(mouseAt(pitch, {10.0f, top}));
    EXPECT_FLOAT_EQ(rig.processor.pitchWheel.load(), 0.0f);

    mod.mouseDown(mouseAt(mod, {10.0f, middle}));
    mod.mouseUp(mouseAt(mod, {10.0f, middle}));
    // The mod wheel keeps its middle value of 0.5 after release, and a drag to the top sets it to
    // 1.
    EXPECT_FLOAT_EQ(rig.processor.modWheel.load(), 0.5f);
    mod.mouseDrag(mouseAt(mod, {10.0f, top}));
    EXPECT_FLOAT_EQ(rig.processor.modWheel.load(), 1.0f);
}

TEST(PanelActions, StepGridSeesThePlayingStepOnlyWhileTheArpeggiatorIsOn)
{
    PanelRig rig;
    rig.processor.engine.readout().arpStep.store(5);
    rig.setReal("arp_on", 0.0f);
    // With the arpeggiator off, `playingStep` gives −1 even though the readout holds step 5.
    EXPECT_EQ(ui::actions::playingStep(rig.processor), -1);
    auto& grid = rig.only<ui::StepGrid>();
    const auto unlit = render(grid);
    rig.setReal("arp_on", 1.0f);
    EXPECT_EQ(ui::actions::playingStep(rig.processor), 5);
    // Turning the arpeggiator on reports step 5 and changes the grid's drawing from the unlit
    // render.
    EXPECT_FALSE(sameImage(render(grid), unlit));
}
