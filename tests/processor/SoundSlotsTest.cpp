/*
 * Tests the two sound slots, A and B, through PanelService. Switching swaps every parameter, the
 * pattern set with its lengths and chain, and the program number. Copying one slot into the other
 * and each switch are single undo steps. The saved state holds both slots, but only once B was
 * used, and an older state without slots loads as A with B a copy of it. soundOf turns everything
 * a slot holds into one string for equality checks, and makeSound fills all of it from a seed.
 */
#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvek;

namespace
{

// A processor on a temporary bank; the panel service's timer wants a
// message loop, though no test waits for it.
struct SlotRig
{
    // Members are built in declaration order, so the message loop exists before the processor and
    // is destroyed after it.
    juce::ScopedJuceInitialiser_GUI loop;
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    PanelService& service = processor.panelService;
};

// Everything a sound slot holds: every parameter, the patterns with their
// lengths and chain, the program.
std::string soundOf(MorvekOneAudioProcessor& p)
{
    std::string sound;
    for (auto* parameter : p.getParameters())
        sound += juce::String(parameter->getValue(), 9).toStdString() + " ";
    const PatternSet set = p.patterns.load();
    return sound + set.patternsText() + " " + set.chainText() + " " + std::to_string(p.presets.current);
}

// Every parameter at a value drawn from `seed`, `pattern` as A, a shorter
// pattern C, a chain and a program number.
void makeSound(MorvekOneAudioProcessor& p, int seed, const std::string& pattern, int program)
{
    juce::Random random(seed);
    for (const auto& def : allParams())
    {
        // A value drawn from the parameter's range; non-float kinds are rounded, as applying a
        // preset does.
        const float v = def.minValue + random.nextFloat() * (def.maxValue - def.minValue);
        setReal(p, def.id, def.kind == ParamKind::Float ? v : std::round(v));
    }
    const auto a = Pattern::fromString(pattern);
    ASSERT_TRUE(a.has_value());
    p.patterns.update(
        [&](PatternSet& set)
        {
            set.patterns[0] = *a;
            set.patterns[2] =
                *Pattern::fromString("1:0;1:5;0:0;3:7;1:0;0:0;5:12;1:0;1:0;0:0;1:7;0:0;1:0;3:2;1:0;2:3");
            // Pattern C gets a length of 5 to 11 depending on the seed: seed 1 gives 6.
            set.lengths[2] = (uint8_t)(5 + seed % 7);
            // The chain is reset before setting it to A then C, length 2, so no entry from earlier
            // is left.
            set.chain = {};
            set.chain[0] = 0;
            set.chain[1] = 2;
            set.chainLength = 2;
        });
    // The program number is set directly, without loading the program, so the parameters just set
    // stay as they are.
    p.presets.current = program;
}

const std::string patternA = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";
const std::string patternB = "7:-12;1:0;0:0;3:5;1:0;0:0;5:12;1:0;3:0;0:0;1:7;0:0;1:0;3:24;1:-24;2:3";

std::string xmlOf(const juce::MemoryBlock& block)
{
    // The first 8 bytes and the last byte of the block are skipped, leaving the text searched for
    // the slot tag.
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

} // namespace

TEST(SoundSlots, EveryParameterAndThePatternSwapAndComeBackExactly)
{
    SlotRig rig;
    auto& p = rig.processor;
    makeSound(p, 1, patternA, 12);
    const std::string a = soundOf(p);

    rig.service.switchSoundSlot();
    EXPECT_EQ(rig.service.soundSlot(), 1);
    // The first switch to B copies A, so B starts out identical to A.
    EXPECT_EQ(soundOf(p), a) << "B starts as a copy of A";
    makeSound(p, 2, patternB, 150);
    const std::string b = soundOf(p);
    ASSERT_NE(a, b);

    for (int round = 0; round < 3; ++round)
    {
        rig.service.switchSoundSlot();
        EXPECT_EQ(rig.service.soundSlot(), 0);
        EXPECT_EQ(soundOf(p), a) << round;
        rig.service.switchSoundSlot();
        EXPECT_EQ(rig.service.soundSlot(), 1);
        EXPECT_EQ(soundOf(p), b) << round;
    }

    // Each switch is one undo step, and undoing one loses neither slot.
    EXPECT_EQ(p.panelUndo.undoName(), "Switch to B");
    ASSERT_TRUE(rig.service.undo());
    EXPECT_EQ(rig.service.soundSlot(), 0);
    EXPECT_EQ(soundOf(p), a);
    ASSERT_TRUE(rig.service.redo());
    EXPECT_EQ(rig.service.soundSlot(), 1);
    EXPECT_EQ(soundOf(p), b);
}

TEST(SoundSlots, CopyingIntoTheOtherSlotIsOneUndoStep)
{
    SlotRig rig;
    auto& p = rig.processor;
    makeSound(p, 3, patternA, 5);
    rig.service.switchSoundSlot();
    makeSound(p, 4, patternB, 60);
    const std::string b = soundOf(p);
    rig.service.switchSoundSlot(); // back in A
    const std::string a = soundOf(p);

    rig.service.copySoundSlot();
    EXPECT_EQ(p.panelUndo.undoName(), "Copy A to B");
    makeSound(p, 5, patternB, 7); // A edited after the copy
    const std::string edited = soundOf(p);
    rig.service.switchSoundSlot();
    EXPECT_EQ(soundOf(p), a) << "B holds A as it was copied";
    rig.service.switchSoundSlot();
    EXPECT_EQ(soundOf(p), edited);

    // Undoing three steps goes back past both switches to before the copy, so B must hold its
    // earlier sound again.
    ASSERT_TRUE(rig.service.undo()); // the switch back to A
    ASSERT_TRUE(rig.service.undo()); // the switch to B
    ASSERT_TRUE(rig.service.undo()); // the copy
    rig.service.switchSoundSlot();
    EXPECT_EQ(soundOf(p), b) << "the copy undone, B is what it was";
}

TEST(SoundSlots, TheStateHoldsBothSlots)
{
    SlotRig rig;
    auto& p = rig.processor;
    makeSound(p, 6, patternA, 20);
    rig.service.switchSoundSlot();
    makeSound(p, 7, patternB, 120);
    const juce::MemoryBlock block = save(p);

    MorvekOneAudioProcessor copy;
    restore(copy, block);
    EXPECT_EQ(copy.soundSlots.active(), 1);
    EXPECT_EQ(copy.patterns.load().patterns[0].toString(), patternB);
    EXPECT_EQ(copy.getCurrentProgram(), 120);
    // Restoring and saving again must give the very same bytes, so nothing is lost or reordered on
    // the way.
    EXPECT_EQ(save(copy), block) << "saving again gives the same block";

    // Both processors switch to A, so their inactive slots can be compared too.
    copy.soundSlots.switchSlot();
    p.soundSlots.switchSlot();
    EXPECT_EQ(copy.soundSlots.active(), 0);
    EXPECT_EQ(copy.patterns.load().patterns[0].toString(), patternA);
    EXPECT_EQ(copy.getCurrentProgram(), 20);
    for (int i = 0; i < p.getParameters().size(); ++i)
        EXPECT_NEAR(copy.getParameters()[i]->getValue(), p.getParameters()[i]->getValue(), 1e-6f)
            << allParams()[(size_t)i].id;
}

TEST(SoundSlots, AStateWithoutSlotsLoadsAsAWithBACopyAndIsWrittenAsBefore)
{
    SlotRig rig;
    auto& p = rig.processor;
    makeSound(p, 8, patternA, 33);
    const juce::MemoryBlock before = save(p);
    // A session that never switched writes its state exactly as before slots existed.
    EXPECT_EQ(xmlOf(before).find(SoundSlots::xmlTag), std::string::npos)
        << "a session that never used B writes no slots";

    // A processor that used B takes an old state as A, with B a copy of it.
    SlotRig other;
    auto& q = other.processor;
    other.service.switchSoundSlot();
    makeSound(q, 9, patternB, 140);
    // Restoring the old state replaces the used slots: A becomes active and B counts as unused
    // again.
    restore(q, before);
    EXPECT_EQ(q.soundSlots.active(), 0);
    EXPECT_FALSE(q.soundSlots.used());
    // Still unused, the restored state saves back byte for byte.
    EXPECT_EQ(save(q), before);
    const std::string a = soundOf(q);
    other.service.switchSoundSlot();
    // B is a copy of the restored A, so switching to it changes nothing in the sound.
    EXPECT_EQ(soundOf(q), a);
    EXPECT_NE(xmlOf(save(q)).find(SoundSlots::xmlTag), std::string::npos) << "once used, both are kept";
}
