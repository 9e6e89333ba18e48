/*
 * Tests the panel service that the processor owns, which loads, steps, stores, imports and exports
 * programs and edits patterns, each edit as an undo step in the processor's PanelUndo. Every test
 * builds a ServiceRig on a temporary bank, drives the service, then reads the processor's presets,
 * parameters and pattern set and the undo history. Listeners hear of the service's own program
 * changes at once. Changes made by the host, a state restore or a direct write of the program
 * number show up only when noticeProgramChange runs, as the service's timer would run it. Undo and
 * redo go through the service as well.
 */
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace morvek;

namespace
{

// A processor on a temporary bank, its panel service, and a listener that
// counts what it is told.
struct ServiceRig : PanelService::Listener
{
    // The service's timer wants a message loop, though no test waits for it.
    juce::ScopedJuceInitialiser_GUI loop;
    // Declared before the processor, so the temporary bank is in place when the processor is built
    // and is destroyed only after it; members are built in declaration order and destroyed in
    // reverse.
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    // Both are references into the processor, so they stay valid only as long as this rig and its
    // processor live.
    PanelService& service = processor.panelService;
    PanelUndo& history = processor.panelUndo;
    // Raised by programChanged and read and reset by news(), so each check counts only the
    // notifications since the check before it.
    int told = 0;

    // The destructor body runs before any member is destroyed, so the listener is removed while
    // the processor and its service still exist.
    ServiceRig() { service.addListener(this); }
    ~ServiceRig() override { service.removeListener(this); }
    void programChanged() override { ++told; }

    // How often the listener was told since the last call.
    int news() { return std::exchange(told, 0); }
    // Gives the stored name of a program number, which the tests use to build expected undo names
    // such as "Load " plus that name.
    juce::String nameOf(int program) const { return processor.presets.program(program).name; }
};

// Everything an undo step may change: every parameter, the pattern, the program.
std::string soundOf(MorvekOneAudioProcessor& p)
{
    // Joins every parameter's normalised value, the text of pattern 0 and the current program
    // number, so two equal strings mean an undo brought back all three; patterns other than 0 are
    // not compared.
    std::string sound;
    for (auto* parameter : p.getParameters())
        sound += std::to_string(parameter->getValue()) + " ";
    return sound + p.patterns.load().patterns[0].toString() + " " + std::to_string(p.presets.current);
}

// Builds a slot with only a name and values and leaves every other field at its default, which is
// enough for isFree, since it depends on the values alone.
PresetData slotWith(const char* name, std::map<std::string, float> values)
{
    PresetData slot;
    slot.name = name;
    slot.values = std::move(values);
    return slot;
}

// Program 10 is loaded and then changed in cutoff and in note 7 of pattern 0, so the state before
// the load of 11 differs from what either stored program holds, and undo must bring back those
// edits and not program 10's stored sound.
TEST(PanelService, AProgramLoadIsOneUndoStepThatBringsBackValuesPatternAndProgram)
{
    ServiceRig rig;
    rig.processor.presets.load(10);
    setReal(rig.processor, "cutoff", 345.0f);
    editPattern(rig.processor.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)7] = -9; });
    // Clearing here keeps the setReal and editPattern calls out of the history, so canUndo being
    // false after one undo proves the load was a single step.
    rig.history.clear();
    const std::string before = soundOf(rig.processor);

    rig.service.loadProgram(11);
    const std::string after = soundOf(rig.processor);
    EXPECT_EQ(rig.processor.presets.current, 11);
    EXPECT_NE(after, before);
    EXPECT_EQ(rig.history.undoName(), "Load " + rig.nameOf(11));

    ASSERT_TRUE(rig.service.undo());
    EXPECT_FALSE(rig.history.canUndo()) << "one step only";
    EXPECT_EQ(soundOf(rig.processor), before);
    EXPECT_NEAR(real(rig.processor, "cutoff"), 345.0f, 1e-3f);
    EXPECT_EQ(rig.processor.patterns.load().patterns[0].notes[(size_t)7], -9);

    ASSERT_TRUE(rig.service.redo());
    EXPECT_EQ(soundOf(rig.processor), after);
}

TEST(PanelService, ProgramsFormOneRingAndSlotsNameTheUserPrograms)
{
    struct Case
    {
        bool next;
        int from, to;
    };
    // Stepping wraps at both ends of the ring, 199 to 0 going next and 0 to 199 going previous. It
    // also crosses 99 and 100, between factory and user programs, without a gap in either
    // direction.
    const Case cases[] = {{true, 199, 0}, {false, 0, 199}, {true, 5, 6}, {false, 100, 99}, {true, 99, 100}};
    ServiceRig rig;
    for (const auto& c : cases)
    {
        rig.processor.presets.load(c.from);
        if (c.next)
            rig.service.loadNextProgram();
        else
            rig.service.loadPreviousProgram();
        EXPECT_EQ(rig.processor.presets.current, c.to) << c.from << (c.next ? " next" : " previous");
    }
    // User slots count from 1, so program = slot + 99: slot 1 is program 100 and slot 100 is
    // program 199. userSlot inverts this and gives 0 for any factory program, here 0 and 99.
    EXPECT_EQ(PanelService::userProgram(1), 100);
    EXPECT_EQ(PanelService::userProgram(100), 199);
    const std::pair<int, int> programSlots[] = {{0, 0}, {99, 0}, {100, 1}, {199, 100}};
    for (const auto& [program, slot] : programSlots)
        EXPECT_EQ(PanelService::userSlot(program), slot) << program;
}

TEST(PanelService, ASlotIsFreeWhileItHoldsNoValues)
{
    struct Case
    {
        const char* what;
        PresetData slot;
        bool free;
    };
    // Only the values decide: a renamed slot without values is still free, while one value or a
    // whole factory program makes it stored. That gives storedCount 2 for these four slots.
    const std::vector<Case> cases{
        {"as created", slotWith("USER 001", {}), true},
        {"renamed but empty", slotWith("KEPT NAME", {}), true},
        {"one value", slotWith("ONE", {{"cutoff", 500.0f}}), false},
        {"a whole program", buildFactoryPresets()[3], false},
    };
    std::vector<PresetData> slots;
    for (const auto& c : cases)
    {
        EXPECT_EQ(PanelService::isFree(c.slot), c.free) << c.what;
        slots.push_back(c.slot);
    }
    EXPECT_EQ(PanelService::storedCount(slots), 2);

    // storeToSlot fills slot 5 and leaves its neighbour 6 free; importProgram into slot 7 fills
    // that slot too.
    ServiceRig rig;
    EXPECT_TRUE(rig.service.slotIsFree(5));
    EXPECT_TRUE(rig.service.storeToSlot(5, "KEPT").wasOk());
    EXPECT_FALSE(rig.service.slotIsFree(5));
    EXPECT_TRUE(rig.service.slotIsFree(6));
    EXPECT_TRUE(rig.service.importProgram(rig.processor.presets.program(42), 7).wasOk());
    EXPECT_FALSE(rig.service.slotIsFree(7));
}

// An import first stores the program into a user slot, which is no undo step, and then loads it,
// which is one. Undo therefore goes back to program 0 but leaves the stored slot as it is.
TEST(PanelService, AnImportIsStoredThenLoadedAndUndoTakesBackOnlyTheLoad)
{
    ServiceRig rig;
    auto& presets = rig.processor.presets;
    presets.load(0);
    rig.history.clear();
    const PresetData imported = presets.program(42);

    EXPECT_TRUE(rig.service.importProgram(imported, 9).wasOk());
    // Slot 9 is user[8] and program 9 + 99 = 108.
    EXPECT_EQ(presets.current, 108);
    EXPECT_EQ(presets.user[8].name, imported.name);
    EXPECT_EQ(rig.history.undoName(), "Load " + juce::String(imported.name));
    // The imported name is in the bank file on disk, so the store was written through at once.
    EXPECT_TRUE(rig.bank.bank().loadFileAsString().contains(imported.name));

    ASSERT_TRUE(rig.service.undo());
    EXPECT_FALSE(rig.history.canUndo());
    EXPECT_EQ(presets.current, 0);
    EXPECT_EQ(presets.user[8].name, imported.name);
}

TEST(PanelService, FilesGoThroughThePresetFilesAndFailuresSayWhy)
{
    ServiceRig rig;
    auto& presets = rig.processor.presets;
    presets.load(42);
    const juce::File program = rig.bank.folder.getChildFile("shared.morvek");
    ASSERT_TRUE(rig.service.exportProgram(program).wasOk());
    PresetData read;
    ASSERT_TRUE(PanelService::readProgram(program, read).ok);
    EXPECT_EQ(read.name, presets.program(42).name);
    EXPECT_FLOAT_EQ(read.values.at("cutoff"), presets.program(42).values.at("cutoff"));

    presets.storeUser(2, "SECOND");
    const juce::File bankCopy = rig.bank.folder.getChildFile("bank copy.xml");
    // Only slot 2 holds values at this point, so the bank read back from the copy has a stored
    // count of 1.
    ASSERT_TRUE(rig.service.exportBank(bankCopy).wasOk());
    std::vector<PresetData> slots(100);
    ASSERT_TRUE(PanelService::readBank(bankCopy, slots).ok);
    EXPECT_EQ(PanelService::storedCount(slots), 1);
    presets.storeUser(3, "THIRD");
    // Importing the copy replaces every user slot with what was read, so slot 3, stored after the
    // export, is free again.
    EXPECT_TRUE(rig.service.importBank(slots).wasOk());
    EXPECT_TRUE(rig.service.slotIsFree(3));

    // A file standing where a folder should be: nothing can be written below it.
    const juce::File plain = rig.bank.folder.getChildFile("plain");
    plain.replaceWithText("not a folder");
    const juce::File unwritable = plain.getChildFile("x.morvek");
    // Both exports fail and name the path they could not write, since a plain file stands where
    // the parent folder should be.
    for (const auto& failed : {rig.service.exportProgram(unwritable), rig.service.exportBank(unwritable)})
        EXPECT_TRUE(failed.getErrorMessage().contains(unwritable.getFullPathName()))
            << failed.getErrorMessage();
    const auto unreadable = PanelService::readBank(plain, slots);
    EXPECT_FALSE(unreadable.ok);
    EXPECT_TRUE(unreadable.error.contains(plain.getFullPathName())) << unreadable.error;
    // A bank must have 100 slots; the three-slot import is refused, and user[1] still holds
    // "SECOND" from the copy imported before.
    EXPECT_TRUE(rig.service.importBank(std::vector<PresetData>(3)).failed()) << "not 100 slots";
    EXPECT_EQ(presets.user[1].name, "SECOND");
}

// What the service does is told at once; what the host does, on the next tick.
TEST(PanelService, ListenersAreToldOnceOfEachChangeOfTheProgramsShown)
{
    // Program 3 is saved as a state for the restore case below, then a tick and news() drain any
    // pending notice so that the first case starts from zero.
    ServiceRig rig;
    rig.processor.presets.load(3);
    const juce::MemoryBlock atThree = save(rig.processor);
    rig.service.noticeProgramChange();
    rig.news();
    // atOnce counts notifications right after the change and onTick those from the
    // noticeProgramChange that follows it. Host-side changes wait for the tick, the service's own
    // changes are told at once and leave nothing for the tick, and a random pattern does not
    // change the program at all.
    const struct Case
    {
        const char* what;
        std::function<void()> change;
        int atOnce, onTick;
    } cases[] = {
        {"nothing", [] {}, 0, 0},
        {"the host chose a program", [&] { rig.processor.setCurrentProgram(42); }, 0, 1},
        {"a restored state's program", [&] { restore(rig.processor, atThree); }, 0, 1},
        {"the program number alone", [&] { rig.processor.presets.current = 150; }, 0, 1},
        {"a load from the panel", [&] { rig.service.loadProgram(5); }, 1, 0},
        {"a store into a slot", [&] { (void)rig.service.storeToSlot(2, "A"); }, 1, 0},
        {"an undo", [&] { rig.service.undo(); }, 1, 0},
        {"a redo", [&] { rig.service.redo(); }, 1, 0},
        {"an imported program", [&] { (void)rig.service.importProgram(rig.processor.presets.program(9), 4); },
         1, 0},
        {"an imported bank", [&] { (void)rig.service.importBank(std::vector<PresetData>(100)); }, 1, 0},
        {"a random pattern", [&] { rig.service.randomizePattern(); }, 0, 0},
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_EQ(rig.news(), c.atOnce) << c.what;
        rig.service.noticeProgramChange();
        EXPECT_EQ(rig.news(), c.onTick) << c.what;
    }

    // Once the listener is removed, neither a load from the service nor a host change followed by
    // a tick reaches the counter.
    rig.service.removeListener(&rig);
    rig.service.loadProgram(7);
    rig.processor.setCurrentProgram(8);
    rig.service.noticeProgramChange();
    EXPECT_EQ(rig.news(), 0);
}

TEST(PanelService, RandomAndClearAreOneUndoStepEach)
{
    ServiceRig rig;
    auto& patterns = rig.processor.patterns;
    // Each case is named by the undo step it must leave, which is also the expected undo name.
    const struct Case
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"Random pattern", [&] { rig.service.randomizePattern(); }},
        {"Clear pattern", [&] { rig.service.clearPattern(); }},
    };
    for (const auto& c : cases)
    {
        // A pattern that neither RANDOM nor CLEAR can make.
        editPattern(patterns, 0, [](Pattern& e) { e.notes.fill(-11); });
        // Cleared after the pattern is set up, so the tool's edit is the only step in the history
        // and one undo must restore the filled pattern.
        rig.history.clear();
        const std::string before = patterns.load().patterns[0].toString();
        c.change();
        EXPECT_NE(patterns.load().patterns[0].toString(), before) << c.name;
        EXPECT_EQ(rig.history.undoName(), juce::String(c.name));
        ASSERT_TRUE(rig.service.undo()) << c.name;
        EXPECT_EQ(patterns.load().patterns[0].toString(), before) << c.name;
    }
    rig.service.clearPattern();
    // After CLEAR, each of the numSteps steps of pattern 0 has the StepOn flag and note 0.
    for (int i = 0; i < Pattern::numSteps; ++i)
    {
        EXPECT_EQ(patterns.load().patterns[0].flags[(size_t)i], StepOn) << i;
        EXPECT_EQ(patterns.load().patterns[0].notes[(size_t)i], 0) << i;
    }
}

// The same seed must draw equal patterns, so a draw depends only on the juce::Random passed in.
// Across seeds 1 to 300 the odd, offbeat steps of the 16 must be on in some draws and off in
// others. Some off step must also keep other flag bits; the test reads bit 0 as the on bit.
TEST(PanelService, RandomPatternIsFixedBySeedAndKeepsFlagsOfSilentSteps)
{
    bool silentWithFlags = false, offbeatOn = false, offbeatOff = false;
    for (int seed = 1; seed <= 300; ++seed)
    {
        juce::Random first(seed), second(seed);
        const Pattern a = PanelService::drawRandomPattern(first);
        EXPECT_TRUE(a == PanelService::drawRandomPattern(second));
        for (int i = 1; i < 16; i += 2)
        {
            silentWithFlags |= a.flags[i] > 1 && (a.flags[i] & 1) == 0;
            offbeatOn |= (a.flags[i] & 1) == 1;
            offbeatOff |= (a.flags[i] & 1) == 0;
        }
    }
    EXPECT_TRUE(silentWithFlags);
    EXPECT_TRUE(offbeatOn);
    EXPECT_TRUE(offbeatOff);
}

} // namespace

// RANDOM and CLEAR change the pattern "Pattern" selects and no other; a
// change of lengths or chain is one undo step as well, and undo gives back
// the whole set.
TEST(PanelService, PatternEditsChangeTheSelectedPatternAndUndoWhole)
{
    // Selects pattern D (index 3) through the "ptn_select" parameter before clearing, so that
    // CLEAR must act on the selected pattern and not on pattern 0.
    ServiceRig rig;
    auto& patterns = rig.processor.patterns;
    const PatternSet before = patterns.load();
    setReal(rig.processor, "ptn_select", 3.0f);
    rig.history.clear();

    rig.service.clearPattern();
    PatternSet after = patterns.load();
    for (int i = 0; i < PatternSet::numPatterns; ++i)
        EXPECT_EQ(after.patterns[(size_t)i] == before.patterns[(size_t)i], i != 3) << "pattern " << i;
    EXPECT_TRUE(after.patterns[3] == PanelService::clearedPattern());

    // changePattern records whatever the callable does through patterns.update as one step under
    // the given name. Two undos then walk back through the "Chain" step and then the CLEAR step.
    rig.history.changePattern("Chain",
                              [&]
                              {
                                  patterns.update(
                                      [](PatternSet& set)
                                      {
                                          set.lengths[5] = 7;
                                          set.readChainText("DDF");
                                      });
                              });
    EXPECT_EQ(rig.history.undoName(), "Chain");
    ASSERT_TRUE(rig.service.undo());
    EXPECT_TRUE(patterns.load() == after);
    ASSERT_TRUE(rig.service.undo());
    EXPECT_TRUE(patterns.load() == before);
}

// Every pattern tool edits the selected pattern or the chain as one undo step
// named for the menu; undo gives back the set exactly and redo the edit.
TEST(PanelService, PatternToolsAreOneUndoStepEach)
{
    // edit runs the tool through the service; expected applies the same change by hand to a copy
    // of the set taken before the edit.
    struct Case
    {
        const char* name;
        std::function<void(PanelService&)> edit;
        std::function<void(PatternSet&)> expected; // on the set before, with C selected
    };
    // Returns pattern C by reference, so the expected lambdas can replace it in place.
    const auto c = [](PatternSet& set) -> Pattern& { return set.patterns[2]; };
    // The shift and rotate cases pass 10, which is C's length in the set below. Paste copies both
    // A's steps and A's length. The chain cases start from "ABC": inserting pattern 4 (E) at
    // position 1 gives "AEBC", removing position 1 gives "AC", and moving position 0 to 2 gives
    // "BCA".
    const Case cases[] = {
        {"Length C 12", [](PanelService& s) { s.setPatternLength(12); },
         [](PatternSet& set) { set.lengths[2] = 12; }},
        {"Shift C left", [](PanelService& s) { s.shiftPattern(-1); },
         [&](PatternSet& set) { c(set) = patternedit::shiftSteps(c(set), 10, -1); }},
        {"Shift C right", [](PanelService& s) { s.shiftPattern(1); },
         [&](PatternSet& set) { c(set) = patternedit::shiftSteps(c(set), 10, 1); }},
        {"Rotate notes C", [](PanelService& s) { s.rotatePatternNotes(1); },
         [&](PatternSet& set) { c(set) = patternedit::rotateNotes(c(set), 10, 1); }},
        {"Paste A to C", [](PanelService& s) { s.pastePattern(); },
         [](PatternSet& set)
         {
             set.patterns[2] = set.patterns[0];
             set.lengths[2] = set.lengths[0];
         }},
        {"Chain insert E", [](PanelService& s) { EXPECT_TRUE(s.insertChainEntry(1, 4)); },
         [](PatternSet& set) { set.readChainText("AEBC"); }},
        {"Chain delete B", [](PanelService& s) { EXPECT_TRUE(s.removeChainEntry(1)); },
         [](PatternSet& set) { set.readChainText("AC"); }},
        {"Chain move A", [](PanelService& s) { EXPECT_TRUE(s.moveChainEntry(0, 2)); },
         [](PatternSet& set) { set.readChainText("BCA"); }},
    };
    for (const auto& test : cases)
    {
        // A fresh rig for each case, so every tool starts from the same set and an empty history.
        ServiceRig rig;
        auto& patterns = rig.processor.patterns;
        patterns.update(
            [](PatternSet& set)
            {
                set.patterns[0] = PanelService::clearedPattern();
                set.patterns[0].notes[3] = 5;
                set.lengths[0] = 6;
                juce::Random random(28);
                set.patterns[2] = PanelService::drawRandomPattern(random);
                set.lengths[2] = 10;
                set.readChainText("ABC");
            });
        // The copy that PASTE writes is taken with A selected.
        setReal(rig.processor, "ptn_select", 0.0f);
        rig.service.copyPattern();
        setReal(rig.processor, "ptn_select", 2.0f);
        rig.history.clear();
        const PatternSet before = patterns.load();
        PatternSet expected = before;
        test.expected(expected);

        test.edit(rig.service);
        const PatternSet after = patterns.load();
        // Compared as text so that a failure prints readable patterns; the inequality below also
        // makes sure the tool changed something.
        EXPECT_EQ(after.patternsText() + after.chainText(), expected.patternsText() + expected.chainText())
            << test.name;
        EXPECT_NE(after, before) << test.name;
        EXPECT_EQ(rig.history.undoName(), test.name);

        ASSERT_TRUE(rig.service.undo()) << test.name;
        EXPECT_FALSE(rig.history.canUndo()) << test.name << ": one step only";
        const PatternSet undone = patterns.load();
        // memcmp compares every byte of the set, which is stricter than comparing text forms or
        // using ==.
        EXPECT_EQ(std::memcmp(&before, &undone, sizeof before), 0) << test.name << ": undone exactly";
        ASSERT_TRUE(rig.service.redo());
        EXPECT_EQ(patterns.load(), after) << test.name;
    }
}

// An edit that cannot be made, or changes nothing, leaves no undo step.
TEST(PanelService, PatternToolsThatChangeNothingMakeNoStep)
{
    // Chain "A" and a cleared pattern B of length 16 are set up so that each tool below has
    // nothing to do. Nothing has been copied yet, so paste does nothing. The only chain entry
    // cannot be removed or moved. Length 16 is already set, and rotating all-zero notes gives the
    // same notes.
    ServiceRig rig;
    rig.processor.patterns.update(
        [](PatternSet& set)
        {
            set.readChainText("A");
            set.patterns[1] = PanelService::clearedPattern();
            set.lengths[1] = 16;
        });
    setReal(rig.processor, "ptn_select", 1.0f);
    rig.history.clear();
    EXPECT_FALSE(rig.service.canPaste());
    rig.service.pastePattern();
    EXPECT_FALSE(rig.service.removeChainEntry(0));
    EXPECT_FALSE(rig.service.moveChainEntry(0, 1));
    rig.service.setPatternLength(16);
    rig.service.rotatePatternNotes(1); // every note is 0
    EXPECT_FALSE(rig.history.canUndo()) << rig.history.undoName();

    // Copying B makes paste possible and names the copy after the selected pattern.
    rig.service.copyPattern();
    EXPECT_TRUE(rig.service.canPaste());
    EXPECT_EQ(rig.service.copiedName(), "B");
}
