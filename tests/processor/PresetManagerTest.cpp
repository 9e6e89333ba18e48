/*
 * Tests the processor's 200 programs, made of 100 factory presets followed by 100 user slots,
 * against a bank file kept in a temporary folder. Each processor built in a test reads that bank
 * when it is constructed, and writes it on storeUser. The tests cover clamped program numbers, how
 * stored names are cleaned, the exact XML a store writes, how lenient reading is, and what happens
 * to unreadable banks, which are copied to .bak files. They also cover two instances sharing one
 * bank, and a bank path that is a folder. expectParameters compares every parameter against a map
 * of expected values, and userName builds the placeholder name of a slot.
 */
#include "parameters/Parameters.h"
#include "presets/BankLock.h"
#include "presets/UserBank.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace morvek;

namespace
{

// Pattern A as text, for the first factory preset and for any free user slot, as the tests below
// expect.
const std::string defaultPattern = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";

// What a parameter holds after a preset value was applied: clamped into its
// range, whole for every kind but Float.
float applied(const ParamDef& def, float value)
{
    // Float values keep their clamped value; every other kind is rounded after clamping, so a
    // choice given 2.6 plays as 3.
    const float clamped = juce::jlimit(def.minValue, def.maxValue, value);
    return def.kind == ParamKind::Float ? clamped : std::round(clamped);
}

void expectParameters(MorvekOneAudioProcessor& p, const std::map<std::string, float>& values,
                      const std::string& where)
{
    for (const auto& def : allParams())
    {
        const auto it = values.find(def.id);
        // An id missing from the map is expected at its default, so an empty map checks that every
        // parameter is back at its default.
        const float expected = applied(def, it != values.end() ? it->second : def.defaultValue);
        // The tolerance is relative, with an absolute floor of 1e-4: an expected 1234.5 allows
        // about 0.12 either way.
        EXPECT_NEAR(real(p, def.id), expected, 1e-4f * std::max(1.0f, std::abs(expected)))
            << where << " " << def.id;
    }
}

std::string userName(int slotNumber)
{
    // Slot numbers are padded to three digits: 7 gives "USER 007" and 100 gives "USER 100", the
    // placeholder names of unstored slots.
    return "USER " + juce::String(slotNumber).paddedLeft('0', 3).toStdString();
}

// Each test gets a fresh temporary folder, so banks, lock files and backups never leak between
// tests.
class PresetManagerTest : public ::testing::Test
{
protected:
    TempBankFolder temp;

    void writeBank(const std::string& text)
    {
        // The old file is deleted first, so appendData starts from an empty file and the bank
        // holds exactly these bytes.
        temp.bank().deleteFile();
        temp.bank().create();
        temp.bank().appendData(text.data(), text.size());
    }

    std::unique_ptr<juce::XmlElement> readBankXml() { return juce::parseXML(temp.bank()); }

    juce::Array<juce::File> backups()
    {
        // Only .bak files directly in the folder are listed (no recursion), which is where
        // unreadable banks are kept.
        return temp.folder.findChildFiles(juce::File::findFiles, false, "*.bak");
    }
};

} // namespace

// Indexes 0 to 99 name factory presets and 100 to 199 name user slots; indexes outside that range
// clamp to the nearest end instead of failing.
TEST_F(PresetManagerTest, ProgramNames)
{
    MorvekOneAudioProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 200);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(p.getProgramName(i), juce::String(p.presets.factory[(size_t)i].name)) << i;
    }
    for (int i = 100; i < 200; ++i)
    {
        // Program i shows user slot number i - 99, so program 150 is "USER 051".
        EXPECT_EQ(p.getProgramName(i).toStdString(), userName(i - 99)) << i;
    }
    EXPECT_EQ(p.getProgramName(0), "ACID LEAD");
    EXPECT_EQ(p.getProgramName(99), "ALARM");
    EXPECT_EQ(p.getProgramName(150), "USER 051");
    for (int below : {-1, -100, INT_MIN})
    {
        EXPECT_EQ(p.getProgramName(below), "ACID LEAD") << below;
    }
    for (int above : {200, 1000, INT_MAX})
    {
        EXPECT_EQ(p.getProgramName(above), "USER 100") << above;
    }
}

TEST_F(PresetManagerTest, NewInstancePlaysTheFirstPreset)
{
    MorvekOneAudioProcessor p;
    EXPECT_EQ(p.getCurrentProgram(), 0);
    expectParameters(p, p.presets.factory[0].values, "ACID LEAD");
    EXPECT_EQ(p.patterns.load().patterns[0].toString(), defaultPattern);
}

// Loading each factory preset in turn must bring its values and its pattern A, with nothing
// carried over from the one before.
TEST_F(PresetManagerTest, EveryFactoryPresetApplies)
{
    MorvekOneAudioProcessor p;
    for (int i = 0; i < 100; ++i)
    {
        p.setCurrentProgram(i);
        const PresetData& preset = p.presets.factory[(size_t)i];
        EXPECT_EQ(p.getCurrentProgram(), i);
        expectParameters(p, preset.values, preset.name);
        EXPECT_EQ(p.patterns.load().patterns[0].toString(), preset.patterns.patterns[0].toString())
            << preset.name;
    }
    p.setCurrentProgram(76);
    EXPECT_EQ(p.getProgramName(76), "BELL PLUCK");
    EXPECT_EQ(real(p, "osc3_semi"), 24.0f);
}

TEST_F(PresetManagerTest, ProgramNumbersClamp)
{
    MorvekOneAudioProcessor p;
    // Program 62 has a pattern A unlike the default, so finding the default pattern after the next
    // call shows a slot really was loaded.
    p.setCurrentProgram(62);
    // 250 clamps to 199, the last user slot; it is free, so every parameter returns to its
    // default.
    p.setCurrentProgram(250);
    EXPECT_EQ(p.getCurrentProgram(), 199);
    expectParameters(p, {}, "user slot 100");
    EXPECT_EQ(p.patterns.load().patterns[0].toString(), defaultPattern);

    p.setCurrentProgram(-5);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    expectParameters(p, p.presets.factory[0].values, "ACID LEAD");
}

TEST_F(PresetManagerTest, FreeUserSlotLoadsDefaults)
{
    MorvekOneAudioProcessor p;
    p.setCurrentProgram(62);
    // This guards the test's meaning: if program 62 had the default pattern, the check after
    // loading slot 51 would prove nothing.
    ASSERT_NE(p.patterns.load().patterns[0].toString(), defaultPattern);
    p.setCurrentProgram(150);
    EXPECT_EQ(p.getCurrentProgram(), 150);
    expectParameters(p, {}, "user slot 51");
    EXPECT_EQ(p.patterns.load().patterns[0].toString(), defaultPattern);
}

// storeUser takes a 1-based slot number and clamps it into 1..100 (0 and -3 give slot 1, 500 gives
// slot 100). It trims the name, upper-cases it, drops control characters and cuts it to 22
// characters. A name left empty falls back to the placeholder. Storing also makes the slot the
// current program.
TEST_F(PresetManagerTest, StoredNames)
{
    const struct
    {
        int slotNumber;
        const char* text;
        int index;
        const char* name;
    } cases[] = {
        {7, "", 6, "USER 007"},
        {7, " \t  ", 6, "USER 007"},
        {7, " my bass ", 6, "MY BASS"},
        {7, " abcdefghijklmnopqrstuvwxyz1234 ", 6, "ABCDEFGHIJKLMNOPQRSTUV"},
        {0, "low", 0, "LOW"},
        {-3, "", 0, "USER 001"},
        {500, "high", 99, "HIGH"},
        {7,
         "\x01"
         "a\tb\x7f ",
         6, "AB"},
    };
    // One processor is reused on purpose: the blank-name cases overwrite an earlier "MY BASS" in
    // slot 7, which shows that a blank store resets the name rather than keeping it.
    MorvekOneAudioProcessor p;
    for (const auto& c : cases)
    {
        p.presets.storeUser(c.slotNumber, c.text);
        EXPECT_EQ(p.presets.user[(size_t)c.index].name, c.name) << c.text;
        EXPECT_EQ(p.getProgramName(100 + c.index), c.name) << c.text;
        EXPECT_EQ(p.getCurrentProgram(), 100 + c.index) << c.text;
        EXPECT_EQ(p.presets.user[(size_t)c.index].category, "USER");
    }
}

TEST_F(PresetManagerTest, StoringWritesTheSlot)
{
    MorvekOneAudioProcessor p;
    p.setCurrentProgram(17);
    setReal(p, "cutoff", 1234.5f);
    editPattern(p.patterns, 0,
                [](Pattern& e)
                {
                    e.flags[3] = 7;
                    e.notes[3] = -12;
                });
    // Slot number 7 is index 6, which is program 106; the bank writes the 0-based index as "slot".
    p.presets.storeUser(7, "my bass");

    EXPECT_EQ(p.getCurrentProgram(), 106);
    EXPECT_NEAR(real(p, "cutoff"), 1234.5f, 0.01f) << "storing changes no parameter";
    // The lock file stays: removing it could let a waiting store lock a file
    // that a third one no longer sees.
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2)
        << "no temporary file or copy is left behind";
    EXPECT_TRUE(BankLock::lockFileFor(temp.bank()).existsAsFile());

    const juce::String text = temp.bank().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = readBankXml();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "MorvekOneUserBank");
    EXPECT_EQ(root->getNumAttributes(), 1);
    EXPECT_EQ(root->getStringAttribute("formatVersion"), "1");
    ASSERT_EQ(root->getNumChildElements(), 1);
    const auto* e = root->getChildElement(0);
    EXPECT_EQ(e->getTagName(), "Preset");
    // Pattern A was edited, so B to H (copies of the old A) are written too.
    ASSERT_EQ(e->getNumAttributes(), 6 + 71);
    EXPECT_EQ(e->getAttributeName(0), "slot");
    EXPECT_EQ(e->getAttributeValue(0), "6");
    EXPECT_EQ(e->getAttributeName(1), "name");
    EXPECT_EQ(e->getAttributeValue(1), "MY BASS");
    EXPECT_EQ(e->getAttributeName(2), "category");
    EXPECT_EQ(e->getAttributeValue(2), "USER");
    EXPECT_EQ(e->getAttributeName(3), "pattern");
    EXPECT_EQ(e->getAttributeValue(3).toStdString(), p.patterns.load().patterns[0].toString());
    EXPECT_TRUE(e->getAttributeValue(3).contains(";7:-12;"));
    EXPECT_EQ(e->getAttributeName(4), "patterns");
    EXPECT_EQ(e->getAttributeValue(4).toStdString(), p.patterns.load().patternsText());
    EXPECT_EQ(e->getAttributeName(5), "chain");
    EXPECT_EQ(e->getAttributeValue(5), "A");
    for (int i = 6; i < e->getNumAttributes(); ++i)
    {
        const juce::String attribute = e->getAttributeName(i);
        ASSERT_TRUE(attribute.startsWith("p_")) << attribute;
        if (i > 6)
        {
            // Strictly increasing names also rule out any parameter being written twice.
            EXPECT_LT(e->getAttributeName(i - 1).compare(attribute), 0) << "in key order";
        }
        const juce::String id = attribute.substring(2);
        ASSERT_GE(paramIndex(id.toRawUTF8()), 0) << id;
        // Each value must survive the round trip through text exactly, as double and then float,
        // so a reload reproduces the parameter bit for bit.
        EXPECT_EQ((float)e->getAttributeValue(i).getDoubleValue(), real(p, id.toRawUTF8())) << id;
    }

    // A new instance finds the slot and plays it back.
    MorvekOneAudioProcessor later;
    EXPECT_EQ(later.getProgramName(106), "MY BASS");
    EXPECT_EQ(later.presets.user[6].values, p.presets.user[6].values);
    later.setCurrentProgram(106);
    for (const auto& def : allParams())
    {
        EXPECT_EQ(real(later, def.id), real(p, def.id)) << def.id;
    }
    EXPECT_TRUE(later.patterns.load() == p.patterns.load());
}

// Reading is lenient. An element of any tag counts. A slot is the 0-based index, and a leading
// space is accepted. Slots that are not plain numbers, or fall outside 0..99, are dropped, and so
// are elements without a slot.
TEST_F(PresetManagerTest, ReadingTheBankFile)
{
    const std::string pattern20 = "7:-12;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;1:99";
    const std::string pattern30 = "1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1;1:1";
    // The file opens with a UTF-8 byte-order mark, which must not stop parsing.
    writeBank("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<MorvekOneUserBank>\n"
              "  <Preset slot=\"7abc\" name=\"SEVEN\" p_cutoff=\"1000.0\"/>\n"
              "  <Preset slot=\"abc\" name=\"ZERO\" p_cutoff=\"2000.0\"/>\n"
              "  <Preset slot=\"-1\" name=\"MINUS\" p_cutoff=\"3000.0\"/>\n"
              "  <Preset slot=\"100\" name=\"HUNDRED\" p_cutoff=\"4000.0\"/>\n"
              "  <Preset slot=\"99999999999\" name=\"HUGE\" p_cutoff=\"4000.0\"/>\n"
              "  <Preset name=\"NO SLOT\" p_cutoff=\"5000.0\"/>\n"
              "  <Other slot=\" 12\" name=\"ANY TAG\" p_resonance=\"0.5\" p_filter_mode=\"HP\" "
              "p_fx_dly_sync=\"1/7\"/>\n"
              "  <Preset slot=\"20\" name=\"A NAME LONGER THAN TWENTY-TWO CHARACTERS\" p_cutoff=\"700\"\n"
              "          p_bogus=\"3.5\" p_osc1_wave=\"not a number\" p_resonance=\"nan\" p_glide=\"1e999\"\n"
              "          pattern=\"" +
              pattern20 +
              "\"/>\n"
              "  <Preset slot=\"30\" name=\"TWICE\" p_cutoff=\"800\" pattern=\"" +
              pattern30 +
              "\"/>\n"
              "  <Preset slot=\"30\" p_resonance=\"0.9\" pattern=\"broken\"/>\n"
              "  <Preset slot=\"40\" name=\"EMPTIED\" pattern=\"3:0\"/>\n"
              "  text between elements\n"
              "</MorvekOneUserBank>\n");

    MorvekOneAudioProcessor p;
    const auto& user = p.presets.user;
    EXPECT_EQ(user[12].name, "ANY TAG");
    EXPECT_EQ(user[12].values, (std::map<std::string, float>{{"resonance", 0.5f}, {"filter_mode", 3}}))
        << "a choice by its label; a label the parameter does not have is left out";
    EXPECT_EQ(user[20].name, "A NAME LONGER THAN TWENTY-TWO CHARACTERS");
    // Values that are no numbers are left out: those parameters play at their defaults.
    const std::map<std::string, float> values20{
        {"cutoff", 700}, {"bogus", 3.5f}, {"glide", std::numeric_limits<float>::max()}};
    EXPECT_EQ(user[20].values, values20);
    EXPECT_EQ(user[30].name, "TWICE");
    // The second element for slot 30 replaced the values; the name of the first one stays because
    // the second gives none.
    EXPECT_EQ(user[30].values, (std::map<std::string, float>{{"resonance", 0.9f}}));
    EXPECT_EQ(user[40].name, "EMPTIED");
    EXPECT_TRUE(user[40].values.empty());
    for (size_t s = 0; s < user.size(); ++s)
    {
        EXPECT_EQ(user[s].category, "USER");
        if (s != 12 && s != 20 && s != 30 && s != 40)
        {
            EXPECT_EQ(user[s].name, userName((int)s + 1)) << s;
            EXPECT_TRUE(user[s].values.empty()) << s;
        }
    }

    // Patterns: a valid one replaces the slot's, a broken one keeps it.
    p.setCurrentProgram(120);
    // The pattern read for slot 20 is not kept verbatim: its last step comes back as 1:24, not
    // 1:99.
    EXPECT_EQ(p.patterns.load().patterns[0].toString(),
              "7:-12;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;0:0;1:24");
    // Resonance and the oscillator wave, whose values were left out, are expected at their
    // defaults here.
    expectParameters(p, {{"cutoff", 700}, {"glide", 1}}, "slot 21");
    p.setCurrentProgram(130);
    // The broken pattern of the later slot-30 element left the earlier valid pattern in place.
    EXPECT_EQ(p.patterns.load().patterns[0].toString(), pattern30);
    p.setCurrentProgram(140);
    EXPECT_EQ(p.patterns.load().patterns[0].toString(), defaultPattern);
    expectParameters(p, {}, "emptied slot");

    // The next store writes back what was read, unknown keys included,
    // and leaves out the emptied slot.
    p.presets.storeUser(51, "new");
    const auto root = readBankXml();
    ASSERT_NE(root, nullptr);
    juce::StringArray slots;
    for (const auto* e : root->getChildIterator())
        slots.add(e->getStringAttribute("slot"));
    EXPECT_EQ(slots.joinIntoString(","), "12,20,30,50");
    // Child 1 is slot 20, because the elements are written sorted by slot.
    const auto* e20 = root->getChildElement(1);
    EXPECT_EQ(e20->getStringAttribute("name"), "A NAME LONGER THAN TWENTY-TWO CHARACTERS");
    EXPECT_EQ(e20->getStringAttribute("p_bogus"), "3.5");
    EXPECT_TRUE(backups().isEmpty()) << "a readable bank needs no copy";
}

// For each malformed bank the processor starts with every user slot free. The first store keeps
// the exact old bytes in a single .bak file, then writes a new bank that reads back ok with only
// the new slot. The deep case has 100000 unclosed elements, and the big one carries a comment 2^20
// + 10 bytes long.
TEST_F(PresetManagerTest, UnreadableBankIsKept)
{
    std::string deep = "<MorvekOneUserBank>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string huge = "<MorvekOneUserBank><!--" + std::string((1 << 20) + 10, 'x') +
                       "--><Preset slot=\"1\" p_cutoff=\"1\"/></MorvekOneUserBank>";
    const std::pair<const char*, std::string> files[] = {
        {"wrong-case root",
         "<morvekoneuserbank><Preset slot=\"3\" name=\"X\" p_cutoff=\"1\"/></morvekoneuserbank>"},
        {"another root", "<PARAMETERS><Preset slot=\"3\" name=\"X\" p_cutoff=\"1\"/></PARAMETERS>"},
        {"truncated", "<MorvekOneUserBank><Preset slot=\"3\" name=\"X\" p_cut"},
        {"not XML", "user presets, one per line"},
        {"empty", ""},
        {"invalid UTF-8",
         "<MorvekOneUserBank><Preset slot=\"3\" name=\"\xc3\x28\" p_cutoff=\"1\"/></MorvekOneUserBank>"},
        {"deep nesting", deep},
        {"self-expanding entity",
         "<!DOCTYPE b [<!ENTITY e \"<a>&e;</a>\">]><MorvekOneUserBank>&e;</MorvekOneUserBank>"},
        {"too big", huge},
    };
    for (const auto& [what, bytes] : files)
    {
        // Removing the bank, the lock file and earlier backups lets each case expect exactly one
        // backup.
        for (const auto& f : temp.folder.findChildFiles(juce::File::findFiles, false))
            f.deleteFile();
        writeBank(bytes);
        MorvekOneAudioProcessor p;
        for (size_t s = 0; s < p.presets.user.size(); ++s)
        {
            EXPECT_EQ(p.presets.user[s].name, userName((int)s + 1)) << what;
            EXPECT_TRUE(p.presets.user[s].values.empty()) << what;
        }
        p.presets.storeUser(1, "first");
        const auto kept = backups();
        ASSERT_EQ(kept.size(), 1) << what;
        juce::MemoryBlock copy;
        kept[0].loadFileAsData(copy);
        EXPECT_EQ(copy.toString().toStdString().size(), bytes.size()) << what;
        // Not MemoryBlock::matches: for the empty file it hands memcmp a null pointer.
        EXPECT_EQ(std::string(static_cast<const char*>(copy.getData()), copy.getSize()), bytes) << what;
        std::vector<PresetData> slots;
        for (int s = 0; s < 100; ++s)
            slots.push_back(userbank::freeSlot(s));
        // readBankFile fills a vector of free slots from the file on its own, without a processor.
        EXPECT_TRUE(userbank::readBankFile(temp.bank(), slots).ok) << what;
        EXPECT_EQ(slots[0].name, "FIRST") << what;
    }
}

// A second broken bank gets its own backup instead of overwriting the first one.
TEST_F(PresetManagerTest, EveryUnreadableVersionIsKept)
{
    MorvekOneAudioProcessor p;
    writeBank("first broken bank <");
    p.presets.storeUser(1, "one");
    writeBank("second broken bank <");
    p.presets.storeUser(2, "two");
    juce::StringArray contents;
    for (const auto& f : backups())
        contents.add(f.loadFileAsString());
    // Backup file names are not checked, so the contents are sorted to compare them in any order.
    contents.sort(false);
    EXPECT_EQ(contents.joinIntoString("|"), "first broken bank <|second broken bank <");
}

// A store merges with what the file already holds, so instances sharing one bank do not erase each
// other's slots. The storing instance's own list is also refreshed from the file.
TEST_F(PresetManagerTest, TwoInstancesKeepEachOthersSlots)
{
    MorvekOneAudioProcessor a;
    MorvekOneAudioProcessor b;
    a.setCurrentProgram(5);
    a.presets.storeUser(3, "from a");
    b.setCurrentProgram(40);
    b.presets.storeUser(5, "from b");

    std::vector<PresetData> slots;
    for (int s = 0; s < 100; ++s)
        slots.push_back(userbank::freeSlot(s));
    ASSERT_TRUE(userbank::readBankFile(temp.bank(), slots).ok);
    EXPECT_EQ(slots[2].name, "FROM A");
    EXPECT_EQ(slots[2].values, a.presets.user[2].values);
    EXPECT_EQ(slots[4].name, "FROM B");
    EXPECT_EQ(b.presets.user[2].name, "FROM A") << "the other instance's slot shows up";

    // The slot being stored is the storing instance's own.
    a.presets.storeUser(5, "a again");
    slots.clear();
    for (int s = 0; s < 100; ++s)
        slots.push_back(userbank::freeSlot(s));
    userbank::readBankFile(temp.bank(), slots);
    EXPECT_EQ(slots[2].name, "FROM A");
    EXPECT_EQ(slots[4].name, "A AGAIN");
}

TEST_F(PresetManagerTest, BankPathThatIsAFolder)
{
    // Creating a file inside the bank path turns that path into a folder that holds something, so
    // the bank file cannot be written there.
    temp.bank().getChildFile("something else").create();
    MorvekOneAudioProcessor p;
    // The store still updates memory, but leaves the folder untouched and makes no backup, since
    // nothing unreadable was read.
    p.presets.storeUser(9, "nowhere to go");
    EXPECT_EQ(p.presets.user[8].name, "NOWHERE TO GO") << "the slot is stored in memory";
    EXPECT_TRUE(temp.bank().isDirectory());
    EXPECT_TRUE(backups().isEmpty());
}
