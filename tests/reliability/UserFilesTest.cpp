// The user's files under a full disk, damage and restores: nothing of theirs
// is lost, and what could not be read is kept and told.

#include "presets/PresetFile.h"
#include "presets/UserBank.h"
#include "presets/WholeFile.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/SmallDisk.h"
#include "tests/presets/TempBankFolder.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{

juce::MemoryBlock bytesOf(const juce::File& f)
{
    juce::MemoryBlock bytes;
    wholefile::read(f, bytes);
    return bytes;
}

std::vector<PresetData> bankOnDisk(const juce::File& bank)
{
    std::vector<PresetData> slots;
    for (int s = 0; s < userbank::numSlots; ++s)
        slots.push_back(userbank::freeSlot(s));
    EXPECT_TRUE(userbank::readBankFile(bank, slots).ok) << bank.getFullPathName();
    return slots;
}

std::unique_ptr<MorvekOneAudioProcessor> standalone()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<MorvekOneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

} // namespace

// Each writer of the user's files, on a disk that fills: it fails with a
// reason naming the file, and the bank, its backup and the old export stay
// as they were and readable.
TEST(UserFiles, AFullDiskLosesNothing)
{
    const SmallDisk disk(128);
    SKIP_WITHOUT(disk);
    PresetManager::setBankFolder(disk.folder);
    MorvekOneAudioProcessor p;
    ASSERT_TRUE(p.presets.storeUser(1, "FIRST").wasOk());
    juce::File backup;
    ASSERT_TRUE(userbank::keepCopy(PresetManager::bankFile(), backup));
    const juce::File exported = disk.folder.getChildFile("exported.morvek");
    ASSERT_TRUE(presetfile::writeProgramFile(exported, p.presets.currentSound()));
    const juce::File bank = PresetManager::bankFile();
    const juce::MemoryBlock bankBefore = bytesOf(bank), backupBefore = bytesOf(backup),
                            exportBefore = bytesOf(exported);
    const juce::StringArray namesBefore = disk.names();
    disk.fill();

    std::vector<PresetData> full;
    for (int s = 0; s < userbank::numSlots; ++s)
        full.push_back(p.presets.currentSound());
    const struct
    {
        const char* what;
        std::function<juce::String()> write; // the failure's message
    } cases[] = {
        {"storing a slot", [&] { return p.presets.storeUser(2, "SECOND").getErrorMessage(); }},
        {"replacing the bank", [&] { return p.presets.replaceUserBank(full).error; }},
        {"exporting a program",
         [&] { return presetfile::writeProgramFile(exported, p.presets.currentSound()).error; }},
        {"exporting the bank", [&] { return presetfile::writeBankFile(exported, full).error; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::String message = c.write();
        EXPECT_TRUE(message.contains("the disk is full")) << message;
        EXPECT_TRUE(bytesOf(bank) == bankBefore);
        EXPECT_TRUE(bytesOf(backup) == backupBefore);
        EXPECT_TRUE(bytesOf(exported) == exportBefore);
        EXPECT_EQ(disk.names(), namesBefore) << "no temporary and no half copy left";
        EXPECT_EQ(bankOnDisk(bank)[0].name, "FIRST");
    }
    PresetManager::setBankFolder({});
}

// A bank that cannot be read at start is kept aside at once, under the name
// told once to the user; another instance and the first store keep no second
// copy of it.
TEST(UserFiles, ABankThatCannotBeReadIsKeptAndTold)
{
    TempBankFolder temp;
    const juce::String damaged = "<MorvekOneUserBank formatVersion=\"1\"><Preset slot=\"0\" name=\"HALF";
    ASSERT_TRUE(temp.bank().replaceWithText(damaged));
    MorvekOneAudioProcessor p;
    const juce::String notice = p.presets.takeNotice();
    const juce::File kept = temp.bank().getSiblingFile("user_presets.xml.bak");
    EXPECT_TRUE(notice.contains(temp.bank().getFullPathName())) << notice;
    EXPECT_TRUE(notice.contains("kept as \"" + kept.getFullPathName() + "\"")) << notice;
    EXPECT_EQ(kept.loadFileAsString(), damaged);
    EXPECT_EQ(p.presets.takeNotice(), "") << "told once";

    MorvekOneAudioProcessor second;
    EXPECT_TRUE(second.presets.takeNotice().contains(kept.getFullPathName())) << "the same copy";
    ASSERT_TRUE(p.presets.storeUser(5, "NEW").wasOk());
    EXPECT_EQ(temp.folder.getNumberOfChildFiles(juce::File::findFiles, "*.bak"), 1) << "one copy";
    EXPECT_EQ(bankOnDisk(temp.bank())[4].name, "NEW");
}

// Replacing the bank names the backup it actually wrote, beside the ones
// kept before, and that backup reads back as the bank it replaced.
TEST(UserFiles, TheBackupWrittenIsTheOneNamed)
{
    TempBankFolder temp;
    MorvekOneAudioProcessor p;
    ASSERT_TRUE(p.presets.storeUser(1, "ONE").wasOk());
    ASSERT_TRUE(temp.bank().getSiblingFile("user_presets.xml.bak").replaceWithText("an older backup"));
    const juce::File promised = userbank::nextCopyOf(temp.bank());
    juce::File written;
    ASSERT_TRUE(p.presets.replaceUserBank(std::vector<PresetData>(100, userbank::freeSlot(0)), written));
    EXPECT_EQ(written, promised);
    EXPECT_NE(written.getFileName(), "user_presets.xml.bak");
    EXPECT_EQ(temp.bank().getSiblingFile("user_presets.xml.bak").loadFileAsString(), "an older backup");
    EXPECT_EQ(bankOnDisk(written)[0].name, "ONE");
}

// However many IDs this version does not know come first in an entry, the
// known ones after them are read.
TEST(UserFiles, UnknownIdsNeverPushOutKnownOnes)
{
    juce::String entry = "<MorvekOneUserBank><Preset slot=\"0\" name=\"MANY\"";
    for (int i = 0; i < 250; ++i)
        entry << " p_future" << i << "=\"1\"";
    entry << " p_cutoff=\"900\" p_resonance=\"0.5\"/></MorvekOneUserBank>";
    std::vector<PresetData> slots(1);
    ASSERT_TRUE(userbank::applyBank(entry.toRawUTF8(), entry.getNumBytesAsUTF8(), slots));
    EXPECT_EQ(slots[0].values.count("cutoff"), 1u);
    EXPECT_EQ(slots[0].values.count("resonance"), 1u);
}

// The standalone's mappings file is the newest record of what was learnt:
// a restored state (the settings of an earlier session) leaves it, and the
// mappings it holds, as they are.
TEST(UserFiles, TheStandaloneKeepsItsMappingsFileOverARestore)
{
    TempBankFolder temp;
    const juce::File mappings = MorvekOneAudioProcessor::midiMappingsFile();
    ASSERT_TRUE(mappings.replaceWithText("<MIDI_MAPPINGS><MAP cc=\"74\" param=\"cutoff\"/></MIDI_MAPPINGS>"));
    const juce::String before = mappings.loadFileAsString();
    juce::MemoryBlock oldSettings;
    MorvekOneAudioProcessor().getStateInformation(oldSettings);

    auto p = standalone();
    p->setStateInformation(oldSettings.getData(), (int)oldSettings.getSize());
    EXPECT_EQ(p->midiLearn.controllerFor("cutoff"), 74);
    EXPECT_EQ(mappings.loadFileAsString(), before);

    ASSERT_TRUE(p->midiLearn.map(71, "resonance"));
    auto next = standalone();
    next->setStateInformation(oldSettings.getData(), (int)oldSettings.getSize());
    EXPECT_EQ(next->midiLearn.controllerFor("resonance"), 71) << "learnt before a kill, kept";
    EXPECT_EQ(next->midiLearn.controllerFor("cutoff"), 74);
}

// A mappings file that cannot be read is kept aside before any change
// writes over it, and told.
TEST(UserFiles, AMappingsFileThatCannotBeReadIsKept)
{
    TempBankFolder temp;
    const juce::File mappings = MorvekOneAudioProcessor::midiMappingsFile();
    ASSERT_TRUE(mappings.replaceWithText("<MIDI_MAPPINGS><MAP cc=\"74\""));
    auto p = standalone();
    const juce::String notice = p->presets.takeNotice();
    EXPECT_TRUE(notice.contains(mappings.getFullPathName() + ".bak")) << notice;
    EXPECT_EQ(mappings.getSiblingFile("midi_mappings.xml.bak").loadFileAsString(),
              "<MIDI_MAPPINGS><MAP cc=\"74\"");
}
