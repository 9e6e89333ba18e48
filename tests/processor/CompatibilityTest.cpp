// State blocks and a user bank written by an earlier build of this plug-in,
// with the values they gave when that build read them back: every one must
// still load to exactly those values. The fixtures were saved by the plug-in
// itself; the lower-case root is what some earlier versions wrote.

#include "parameters/Parameters.h"
#include "presets/UserBank.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace morvek;

namespace
{

const juce::File fixtures = juce::File(MORVEK_TEST_FOLDER).getChildFile("fixtures");

std::string text(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", (double)v);
    return buffer;
}

// The same layout as the fixtures' .values files: "id value" per parameter
// in host order, then the pattern and the program.
std::string describe(MorvekOneAudioProcessor& p)
{
    std::string s;
    for (const auto& def : allParams())
        s += std::string(def.id) + " " + text(real(p, def.id)) + "\n";
    return s + "pattern " + p.patterns.load().patterns[0].toString() + "\nprogram " +
           std::to_string(p.getCurrentProgram()) + "\n";
}

std::string describe(const PresetData& slot)
{
    std::string s = "preset " + slot.name + "|" + slot.category + "\n";
    for (const auto& [id, value] : slot.values)
        s += "  " + id + " " + text(value) + "\n";
    s += "  flags";
    for (auto flag : slot.patterns.patterns[0].flags)
        s += " " + std::to_string(flag);
    s += "\n  notes";
    for (auto note : slot.patterns.patterns[0].notes)
        s += " " + std::to_string(note);
    return s + "\n";
}

std::string expected(const char* name)
{
    return fixtures.getChildFile(name).loadFileAsString().toStdString();
}

class Compatibility : public ::testing::Test
{
protected:
    TempBankFolder temp;
};

} // namespace

TEST_F(Compatibility, SavedStatesLoadToTheValuesTheyGaveWhenSaved)
{
    for (const char* name : {"default", "edited", "lower-case-root"})
    {
        juce::MemoryBlock block;
        ASSERT_TRUE(fixtures.getChildFile(juce::String(name) + ".state").loadFileAsData(block)) << name;
        MorvekOneAudioProcessor p;
        p.setCurrentProgram(77);
        p.patterns.update(
            [](PatternSet& set)
            {
                set.lengths[2] = 3;
                set.readChainText("BA");
            });
        p.setStateInformation(block.getData(), (int)block.getSize());
        EXPECT_EQ(describe(p), expected((juce::String(name) + ".values").toRawUTF8())) << name;
        EXPECT_TRUE(p.patterns.load().isPlain())
            << name << ": B to H copies of A, at full length, chained as A";
    }
}

TEST_F(Compatibility, SavedBankLoadsToTheSlotsItHeldWhenSaved)
{
    ASSERT_TRUE(fixtures.getChildFile("user_presets.xml").copyFileTo(temp.bank()));
    MorvekOneAudioProcessor p;
    std::string slots;
    for (size_t s = 0; s < p.presets.user.size(); ++s)
        if (!p.presets.user[s].values.empty())
        {
            slots += "slot " + std::to_string(s) + "\n" + describe(p.presets.user[s]);
            EXPECT_TRUE(p.presets.user[s].patterns.isPlain()) << s;
        }
    EXPECT_EQ(slots, expected("user_presets.values"));

    // A stored slot plays what it holds.
    p.setCurrentProgram(100 + 36);
    EXPECT_EQ(juce::String(p.getProgramName(136)), "QUOTES \"&\" <AMP>");
    EXPECT_FLOAT_EQ(real(p, "cutoff"), 1234.5f);
}
