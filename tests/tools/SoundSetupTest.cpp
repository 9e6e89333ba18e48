#include "tools/SoundSetup.h"
#include "processor/PluginProcessor.h"
#include "tools/RenderErrors.h"

#include <gtest/gtest.h>

using namespace morvek;
using namespace morvek::render;

namespace
{
// Sixteen items of pattern text; the tests compare its round trip through toString character for
// character.
const char* const patternText = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:-7";

// Saves a processor at the given program, cutoff and resonance to a new temporary .state file,
// which the caller must delete. convertTo0to1 is needed because setValueNotifyingHost takes
// normalised values, not the plain 300 or 0.9.
juce::File writeState(int program, float cutoff, float resonance)
{
    MorvekOneAudioProcessor source;
    source.setCurrentProgram(program);
    for (const auto& [id, value] : {std::pair{"cutoff", cutoff}, std::pair{"resonance", resonance}})
    {
        auto* parameter = source.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }
    juce::MemoryBlock block;
    source.getStateInformation(block);
    const auto file = juce::File::createTempFile(".state");
    file.replaceWithData(block.getData(), block.getSize());
    return file;
}
} // namespace

TEST(SoundSetup, ProgramThenStateThenSettingsThenPattern)
{
    const juce::File state = writeState(7, 300.0f, 0.9f);
    RenderOptions options;
    options.program = 3;
    options.stateFile = state;
    // cutoff appears twice, so the later of two --set entries for the same ID must win; 650 is
    // expected, not 500 or the state's 300.
    options.settings = {{"cutoff", 500.0f}, {"arp_on", 1.0f}, {"cutoff", 650.0f}};
    options.pattern = patternText;

    MorvekOneAudioProcessor processor;
    applySound(processor, options);
    // The state file is deleted only after applySound, which reads it.
    state.deleteFile();

    EXPECT_EQ(processor.getCurrentProgram(), 7) << "the state's program replaces --program";
    EXPECT_FLOAT_EQ(parameterValue(processor, "resonance"), 0.9f) << "from the state";
    EXPECT_NEAR(parameterValue(processor, "cutoff"), 650.0f, 0.01f) << "the last --set wins over the state";
    EXPECT_EQ(parameterValue(processor, "arp_on"), 1.0f);
    EXPECT_EQ(processor.patterns.load().patterns[0].toString(), patternText);
}

TEST(SoundSetup, PresetNamesInAnyCase)
{
    MorvekOneAudioProcessor processor;
    // Program 150's name, typed lower-case, upper-case and padded with spaces, must each select
    // that program.
    const juce::String name = processor.getProgramName(150);
    for (const auto& typed : {name.toLowerCase(), name.toUpperCase(), " " + name + " "})
    {
        RenderOptions options;
        options.presetName = typed;
        // Resetting to program 0 before each try keeps one success from carrying over into the
        // next check.
        processor.setCurrentProgram(0);
        applySound(processor, options);
        EXPECT_TRUE(processor.getProgramName(processor.getCurrentProgram()).equalsIgnoreCase(name)) << typed;
    }
}

TEST(SoundSetup, WhatCannotBeUsedIsAUsageError)
{
    const juce::File notAState = juce::File::createTempFile(".state");
    // A readable file whose contents applySound must still reject.
    notAState.replaceWithText("<PARAMETERS/>");
    // Builds default options changed by one lambda, so each case differs from the defaults in a
    // single field.
    const auto with = [](auto change)
    {
        RenderOptions options;
        change(options);
        return options;
    };
    const RenderOptions cases[] = {
        with([](RenderOptions& o) { o.program = 200; }),
        with([](RenderOptions& o) { o.presetName = "NO SUCH PROGRAM"; }),
        with([](RenderOptions& o) { o.stateFile = juce::File("/nonexistent/morvek.state"); }),
        with([&](RenderOptions& o) { o.stateFile = notAState; }),
        with(
            [](RenderOptions& o) {
                o.settings = {{"no_such_id", 1.0f}};
            }),
        with([](RenderOptions& o) { o.pattern = "1:0;2:0"; }),
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // A fresh processor per case, so one case's failure leaves no state behind for the next.
        MorvekOneAudioProcessor processor;
        EXPECT_THROW(applySound(processor, cases[i]), UsageError) << "case " << i;
    }
    notAState.deleteFile();
}

// --pattern stays pattern A; --pattern-slot sets a pattern's first steps and
// its length to the item count, the steps past it kept; --chain the chain.
TEST(SoundSetup, PatternSlotsAndChain)
{
    const RenderOptions options = parseOptions({"--program", "4", "--pattern", patternText, "--pattern-slot",
                                                "C=7:5;1:-3;0:0", "--pattern-slot", "H=1:12", "--chain",
                                                "AACH", "--set", "ptn_chain=1", "--set", "ptn_select=2"});
    MorvekOneAudioProcessor processor;
    // The set the options start from, built by copiesOf from program 4's factory pattern 0. Steps
    // 3 onward of pattern C and all of pattern B must still equal it afterwards.
    const PatternSet before = PatternSet::copiesOf(processor.presets.factory[4].patterns.patterns[0]);
    applySound(processor, options);
    const PatternSet set = processor.patterns.load();
    EXPECT_EQ(set.patterns[0].toString(), patternText);
    EXPECT_EQ(set.lengthOf(0), 16);
    // The length follows the item count: three items for C and one for H.
    EXPECT_EQ(set.lengthOf(2), 3);
    EXPECT_EQ(set.lengthOf(7), 1);
    // In "7:5;1:-3;0:0", the first number of an item lands in flags and the second in notes. Step
    // 0 gets flags 7, and step 1 gets note -3.
    EXPECT_EQ(set.patterns[2].flags[0], 7);
    EXPECT_EQ(set.patterns[2].notes[1], -3);
    EXPECT_EQ(set.patterns[7].notes[0], 12);
    for (int s = 3; s < Pattern::numSteps; ++s)
        EXPECT_EQ(set.patterns[2].notes[(size_t)s], before.patterns[2].notes[(size_t)s])
            << "kept, step " << s;
    EXPECT_TRUE(set.patterns[1] == before.patterns[1]);
    EXPECT_EQ(set.chainText(), "AACH");
    EXPECT_EQ(parameterValue(processor, "ptn_chain"), 1.0f);
    // ptn_select reads back as the plain value 2 that --set gave.
    EXPECT_EQ(parameterValue(processor, "ptn_select"), 2.0f);
}
