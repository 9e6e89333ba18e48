/*
 * Tests the presetfile reading and writing of program files and bank files. Every factory program
 * must make the round trip through a file and then through a user slot, and a bank of factory
 * programs must make it through a bank file. Unusable values, names and patterns are made playable
 * as they are read. Files that cannot be taken are refused with a message naming the path, and the
 * output is left untouched. Eight patterns with their lengths and a chain must survive both file
 * kinds.
 */
#include "presets/PresetFile.h"
#include "parameters/Parameters.h"
#include "presets/UserBank.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace morvek;

namespace
{

// The same sound: name, category, pattern, and every value within what a
// trip through a parameter's normalised value may change.
void expectSameSound(const PresetData& a, const PresetData& b, const std::string& where)
{
    // The tolerance is relative above magnitude 1 and absolute below it: a value of 18000 may
    // differ by 0.18, a value of 0.5 by 1e-5.
    EXPECT_EQ(a.name, b.name) << where;
    EXPECT_EQ(a.category, b.category) << where;
    EXPECT_TRUE(a.patterns == b.patterns) << where;
    // Asserted first, so the loop below only looks up ids in b when both maps have the same number
    // of values.
    ASSERT_EQ(a.values.size(), b.values.size()) << where;
    for (const auto& [id, value] : a.values)
        EXPECT_NEAR(b.values.at(id), value, 1e-5f * std::max(1.0f, std::abs(value))) << where << " " << id;
}

// Returns a copy passed through makePlayable, the form a program takes once it has been read from
// a file, so that it can be compared with read data.
PresetData playable(PresetData p)
{
    presetfile::makePlayable(p);
    return p;
}

// Reads from memory, passing a file name along with the bytes.
presetfile::ReadResult readProgramText(const std::string& text, PresetData& program)
{
    return presetfile::readProgram(text.data(), text.size(), "shared.morvek", program);
}

class PresetFileTest : public ::testing::Test
{
protected:
    // Declared before the processor, so the processor is built while the temporary bank is in
    // place.
    TempBankFolder temp;
    MorvekOneAudioProcessor processor;

    juce::File file(const juce::String& name) const { return temp.folder.getChildFile(name); }
};

TEST_F(PresetFileTest, EveryFactoryProgramTripsThroughAFileAndAUserSlot)
{
    auto& presets = processor.presets;
    for (int i = 0; i < PresetManager::numFactory; ++i)
    {
        const std::string where = "program " + std::to_string(i);
        presets.load(i);
        const juce::File exported = file("exported.morvek");
        ASSERT_TRUE(presetfile::writeProgramFile(exported, presets.currentSound())) << where;

        PresetData read;
        ASSERT_TRUE(presetfile::readProgramFile(exported, read).ok) << where;
        expectSameSound(playable(presets.factory[(size_t)i]), read, where);

        // Into a slot, played from there and exported again: the same file.
        const int slotNumber = 1 + i % PresetManager::numUser;
        presets.putUser(slotNumber, read);
        presets.load(PresetManager::numFactory + slotNumber - 1);
        const juce::File again = file("again.morvek");
        ASSERT_TRUE(presetfile::writeProgramFile(again, presets.currentSound())) << where;
        PresetData readAgain;
        ASSERT_TRUE(presetfile::readProgramFile(again, readAgain).ok) << where;
        expectSameSound(read, readAgain, where);
    }
}

TEST_F(PresetFileTest, ABankOfEveryFactoryProgramTripsThroughABankFile)
{
    std::vector<PresetData> slots;
    for (const auto& program : processor.presets.factory)
        slots.push_back(playable(program));
    const juce::File exported = file("bank.xml");
    ASSERT_TRUE(presetfile::writeBankFile(exported, slots));

    std::vector<PresetData> read;
    ASSERT_TRUE(presetfile::readBankFile(exported, read).ok);
    ASSERT_EQ(read.size(), slots.size());
    for (size_t s = 0; s < slots.size(); ++s)
        expectSameSound(slots[s], read[s], "slot " + std::to_string(s));

    // Imported: the old bank is kept beside the new one, which a new
    // instance then reads as its user slots.
    processor.presets.storeUser(3, "KEEP ME");
    const juce::String before = temp.bank().loadFileAsString();
    // After the replace, the old bank file must sit beside the new one as user_presets.xml.bak,
    // and a processor built afterwards must load the new slots.
    ASSERT_TRUE(processor.presets.replaceUserBank(read));
    EXPECT_EQ(temp.bank().getSiblingFile("user_presets.xml.bak").loadFileAsString(), before);
    MorvekOneAudioProcessor other;
    for (size_t s = 0; s < slots.size(); ++s)
        expectSameSound(slots[s], other.presets.user[s], "reloaded slot " + std::to_string(s));
}

TEST_F(PresetFileTest, WhatAProgramFileHoldsIsMadePlayable)
{
    PresetData program;
    // A name trimmed of spaces and cut to 22 characters gives "a name far longer than". A cutoff
    // of 99999 is clamped to 18000 and a NaN resonance takes its default. A wave of 2.6 rounds to
    // 3. The unknown "bogus" is dropped and the missing a_attack is filled with its default. An
    // exponent too large for a float gives glide its maximum, and a broken pattern becomes the
    // free-slot pattern, so the values always cover every parameter.
    ASSERT_TRUE(readProgramText(R"(<MorvekOneProgram formatVersion="1">
      <Preset name="  a name far longer than twenty-two  " category="BASS" pattern="broken"
              p_cutoff="99999" p_resonance="nan" p_osc1_wave="2.6" p_bogus="5" p_glide="1e99999999999"/>
      </MorvekOneProgram>)",
                                program)
                    .ok);
    EXPECT_EQ(program.name, "a name far longer than");
    EXPECT_EQ(program.category, "BASS");
    EXPECT_EQ(program.values.size(), allParams().size());
    EXPECT_EQ(program.values.count("bogus"), 0u);
    EXPECT_EQ(program.values.at("cutoff"), 18000.0f);
    // A value that is no number plays at the parameter's default.
    EXPECT_EQ(program.values.at("resonance"), allParams()[(size_t)paramIndex("resonance")].defaultValue);
    EXPECT_EQ(program.values.at("osc1_wave"), 3.0f);
    EXPECT_EQ(program.values.at("a_attack"), allParams()[(size_t)paramIndex("a_attack")].defaultValue);
    EXPECT_EQ(program.values.at("glide"), allParams()[(size_t)paramIndex("glide")].maxValue);
    EXPECT_TRUE(program.patterns == userbank::freeSlot(0).patterns);

    // An older file without a format version, and blank name and category.
    ASSERT_TRUE(
        readProgramText(R"(<MorvekOneProgram><Preset p_cutoff="500"/></MorvekOneProgram>)", program).ok);
    // Without a category, the program gets "USER".
    EXPECT_EQ(program.category, "USER");
    EXPECT_EQ(program.values.at("cutoff"), 500.0f);

    // A name cut at 22 characters just after a word loses the space there,
    // so that the name reads back the same from the file written next.
    ASSERT_TRUE(
        readProgramText(
            R"(<MorvekOneProgram><Preset name="abcdefghijklmnopqrstu vwxyz" p_cutoff="500"/></MorvekOneProgram>)",
            program)
            .ok);
    // The first 22 characters end with the space after "u", which is dropped, leaving the 21
    // letters.
    EXPECT_EQ(program.name, "abcdefghijklmnopqrstu");
}

TEST_F(PresetFileTest, ABankEntryWithoutValuesLeavesItsSlotFree)
{
    // The slot attribute is used as the index: slot 6 is slots[6]. Slot 6 has a name and a pattern
    // but no values, so it reads exactly as free slot 6.
    const std::string text = R"(<MorvekOneUserBank formatVersion="1">
        <Preset slot="6" name="NO VALUES" pattern="1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1"/>
        <Preset slot="7" name="SOUND" p_cutoff="800"/></MorvekOneUserBank>)";
    std::vector<PresetData> slots;
    ASSERT_TRUE(presetfile::readBank(text.data(), text.size(), "bank.xml", slots).ok);
    expectSameSound(slots[6], userbank::freeSlot(6), "slot 6");
    EXPECT_EQ(slots[7].name, "SOUND");
    EXPECT_EQ(slots[7].values.at("cutoff"), 800.0f);
}

TEST_F(PresetFileTest, FilesThatCannotBeTakenAreRefusedWithAMessageAndChangeNothing)
{
    const std::string entry = R"(<Preset name="X" p_cutoff="500"/>)";
    // Covers formats newer than 1 (including a version too large for an int), empty and non-XML
    // text, a cut-off file, a missing entry, the wrong root for the kind read, a DTD entity,
    // invalid UTF-8 and 100 nested opening brackets.
    const struct Case
    {
        const char* what;
        std::string text;
        bool bank;
        const char* message;
    } cases[] = {
        {"newer program", R"(<MorvekOneProgram formatVersion="2">)" + entry + "</MorvekOneProgram>", false,
         "newer version of morvek one (file format 2)"},
        {"far newer program",
         R"(<MorvekOneProgram formatVersion="99999999999">)" + entry + "</MorvekOneProgram>", false,
         "newer version"},
        {"newer bank",
         R"(<MorvekOneUserBank formatVersion="3"><Preset slot="1" p_cutoff="5"/></MorvekOneUserBank>)", true,
         "reads format 1 and older"},
        {"empty", "", false, "is not a morvek one program file"},
        {"no XML", "cutoff=500", false, "is not a morvek one program file"},
        {"cut short", R"(<MorvekOneProgram formatVersion="1"><Preset name="X" p_cutoff="5)", false,
         "is not a morvek one program file"},
        {"no entry", R"(<MorvekOneProgram formatVersion="1"/>)", false, "is not a morvek one program file"},
        {"bank as program", R"(<MorvekOneUserBank><Preset slot="0" p_cutoff="5"/></MorvekOneUserBank>)",
         false, "is not a morvek one program file"},
        {"program as bank", R"(<MorvekOneProgram>)" + entry + "</MorvekOneProgram>", true,
         "is not a morvek one bank file"},
        {"entity", R"(<!DOCTYPE a [<!ENTITY e "x">]><MorvekOneProgram>)" + entry + "</MorvekOneProgram>",
         false, "is not a morvek one program file"},
        {"bad UTF-8", "<MorvekOneProgram><Preset name=\"\xc3\x28\" p_cutoff=\"5\"/></MorvekOneProgram>",
         false, "is not a morvek one program file"},
        {"deep", std::string(100, '<'), false, "is not a morvek one program file"},
    };
    for (const auto& c : cases)
    {
        const juce::File f = file(juce::String("hostile ") + c.what + ".morvek");
        // Deleted first, so the appended text is all the file holds.
        f.deleteFile();
        f.create(); // replaceWithData deletes a file it would leave empty
        f.appendData(c.text.data(), c.text.size());
        presetfile::ReadResult result;
        if (c.bank)
        {
            // Pre-sized to 2, so that a refused read can be seen to leave the vector as it was.
            std::vector<PresetData> slots(2);
            result = presetfile::readBankFile(f, slots);
            EXPECT_EQ(slots.size(), 2u) << c.what;
        }
        else
        {
            PresetData program;
            // A refused read must leave the program as it was: the name set here and no values.
            program.name = "UNTOUCHED";
            result = presetfile::readProgramFile(f, program);
            EXPECT_EQ(program.name, "UNTOUCHED") << c.what;
            EXPECT_TRUE(program.values.empty()) << c.what;
        }
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_TRUE(result.error.contains(c.message)) << c.what << ": " << result.error;
        EXPECT_TRUE(result.error.contains(f.getFullPathName())) << c.what << ": " << result.error;
    }
}

TEST_F(PresetFileTest, MissingAndOversizedFilesAreNamedInTheMessage)
{
    PresetData program;
    const juce::File missing = file("missing.morvek");
    // For a file that does not exist, the message begins with "Cannot read" and the quoted path.
    const auto absent = presetfile::readProgramFile(missing, program);
    EXPECT_FALSE(absent.ok);
    EXPECT_TRUE(absent.error.contains("Cannot read \"" + missing.getFullPathName())) << absent.error;

    const juce::File huge = file("huge.morvek");
    // 5 << 20 is 5,242,880 zero bytes, which the reader refuses as too large, naming the path.
    juce::MemoryBlock block(5 << 20, true);
    huge.replaceWithData(block.getData(), block.getSize());
    const auto large = presetfile::readProgramFile(huge, program);
    EXPECT_FALSE(large.ok);
    EXPECT_TRUE(large.error.contains(huge.getFullPathName() + "\": it is too large")) << large.error;
}

} // namespace

// Eight patterns with their lengths and a chain trip through a program file
// and a bank file; an entry written before there were eight reads with its
// pattern as A and B to H as copies of it.
TEST_F(PresetFileTest, EightPatternsTripThroughProgramAndBankFiles)
{
    // Pattern C gets a step string, length 5 and chain "ACCB", and the program makes the round
    // trip alone and then as slot 4 of a bank of free slots.
    PresetData program = playable(processor.presets.factory[12]);
    program.patterns.patterns[2] =
        *Pattern::fromString("7:3;0:0;1:-5;1:0;3:2;1:0;5:0;1:1;1:0;1:0;1:0;1:0;1:0;1:0;1:0;1:9");
    program.patterns.lengths[2] = 5;
    ASSERT_TRUE(program.patterns.readChainText("ACCB"));
    ASSERT_TRUE(presetfile::writeProgramFile(file("eight.morvek"), program));
    PresetData read;
    ASSERT_TRUE(presetfile::readProgramFile(file("eight.morvek"), read).ok);
    expectSameSound(program, read, "program file");

    std::vector<PresetData> slots;
    for (int s = 0; s < userbank::numSlots; ++s)
        slots.push_back(userbank::freeSlot(s));
    slots[4] = program;
    ASSERT_TRUE(presetfile::writeBankFile(file("bank.xml"), slots));
    std::vector<PresetData> readSlots;
    ASSERT_TRUE(presetfile::readBankFile(file("bank.xml"), readSlots).ok);
    expectSameSound(program, readSlots[4], "bank file");

    // An older entry holds one pattern string in a "pattern" attribute. It reads as copiesOf that
    // pattern in all eight places, with the chain "A".
    const std::string a = "3:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;5:-2";
    const std::string old =
        "<MorvekOneUserBank formatVersion=\"1\"><Preset slot=\"7\" name=\"OLD\" pattern=\"" + a +
        "\" p_cutoff=\"800\"/></MorvekOneUserBank>";
    ASSERT_TRUE(presetfile::readBank(old.data(), old.size(), "bank.xml", readSlots).ok);
    EXPECT_TRUE(readSlots[7].patterns == PatternSet::copiesOf(*Pattern::fromString(a)));
    EXPECT_EQ(readSlots[7].patterns.chainText(), "A");
}
