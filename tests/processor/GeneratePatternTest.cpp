/*
 * Generates one pattern through the panel service, then checks three things. Only the selected
 * pattern and its length may change. The change must equal generator::generate run on the same
 * settings and that pattern as it was. It must form a single undo step that undoes and redoes
 * exactly. Each case selects its pattern through ptn_select and clears the panel's undo before
 * generating.
 */
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

using namespace morvek;

TEST(GeneratePattern, WritesTheSelectedPatternAndItsLengthAsOneUndoStep)
{
    const juce::ScopedJuceInitialiser_GUI loop;
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    auto& patterns = processor.patterns;
    // Every pattern different, so a write to the wrong one shows.
    patterns.update(
        [](PatternSet& set)
        {
            for (int p = 0; p < PatternSet::numPatterns; ++p)
            {
                // Pattern p gets notes -20 + p and length 16 - p, so pattern 2 holds -18 with
                // length 14 and no two patterns match in either.
                set.patterns[(size_t)p].notes.fill((int8_t)(-20 + p));
                set.lengths[(size_t)p] = (uint8_t)(16 - p);
            }
        });
    const struct Case
    {
        int selected, length;
        generator::Keep keep;
    } cases[] = {{0, 16, generator::Keep::Nothing},
                 {2, 7, generator::Keep::Nothing},
                 {7, 12, generator::Keep::Rhythm},
                 {5, 1, generator::Keep::Notes}};
    for (const auto& c : cases)
    {
        setReal(processor, "ptn_select", (float)c.selected);
        // Cleared so that one undo empties the stack only if the generation was a single step.
        processor.panelUndo.clear();
        const PatternSet before = patterns.load();
        generator::Settings s;
        s.scale = generator::Scale::Dorian;
        s.length = c.length;
        // A seed per case, so the case for pattern 7 generates with seed 1007.
        s.seed = 1000u + (uint32_t)c.selected;
        s.keep = c.keep;
        processor.panelService.generatePattern(s);

        PatternSet expected = before;
        // The expected pattern is generated from the pattern before the call, so the Rhythm and
        // Notes keep modes build on what it held.
        expected.patterns[(size_t)c.selected] = generator::generate(s, before.patterns[(size_t)c.selected]);
        expected.lengths[(size_t)c.selected] = (uint8_t)c.length;
        const PatternSet after = patterns.load();
        EXPECT_TRUE(after == expected) << c.selected;
        EXPECT_EQ(processor.panelUndo.undoName(), "Generate pattern");

        ASSERT_TRUE(processor.panelService.undo());
        EXPECT_FALSE(processor.panelUndo.canUndo()) << "one step only";
        EXPECT_TRUE(patterns.load() == before) << c.selected;
        ASSERT_TRUE(processor.panelService.redo());
        EXPECT_TRUE(patterns.load() == after) << c.selected;
    }
}
