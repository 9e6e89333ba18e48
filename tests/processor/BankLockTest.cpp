// Stores into the one user bank from several processes at once: the lock
// around each read-modify-write keeps every slot, and a lock held too long
// gives a store that says so instead of waiting for ever.

#include "presets/BankLock.h"
#include "presets/UserBank.h"
#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace morvek;

namespace
{

constexpr int slotsPerProcess = 50;
const char* const childFolderVariable = "MORVEK_BANK_CHILD_FOLDER";
const char* const childFirstSlotVariable = "MORVEK_BANK_CHILD_FIRST";

std::vector<PresetData> bankOnDisk(const juce::File& bank)
{
    std::vector<PresetData> slots;
    for (int s = 0; s < userbank::numSlots; ++s)
        slots.push_back(userbank::freeSlot(s));
    EXPECT_TRUE(userbank::readBankFile(bank, slots).ok);
    return slots;
}

juce::String slotName(int slotNumber)
{
    return "STORED " + juce::String(slotNumber);
}

} // namespace

// The other half of TwoProcessesStoringAtOnceKeepEverySlot, run in a process
// of its own; skipped when this program is not started as that child.
TEST(BankLockChild, StoresItsFiftySlots)
{
    const char* folder = std::getenv(childFolderVariable);
    const char* first = std::getenv(childFirstSlotVariable);
    if (folder == nullptr || first == nullptr)
        GTEST_SKIP() << "started by TwoProcessesStoringAtOnceKeepEverySlot";
    PresetManager::setBankFolder(juce::File(folder));
    MorvekOneAudioProcessor p;
    // What is tested is that no slot is lost, however slow the machine: a
    // store waits behind at most the other's one store, for as long as that
    // takes.
    p.presets.lockWaitMs = 600000;
    // Both processes start storing together, once the parent says go.
    const juce::File go = juce::File(folder).getChildFile("go");
    for (int waited = 0; !go.exists() && waited < 30000; waited += 2)
        juce::Thread::sleep(2);
    for (int slot = std::atoi(first); slot < std::atoi(first) + slotsPerProcess; ++slot)
    {
        setReal(p, "cutoff", 100.0f + (float)slot);
        const juce::Result stored = p.presets.storeUser(slot, slotName(slot));
        ASSERT_TRUE(stored.wasOk()) << stored.getErrorMessage();
    }
}

TEST(BankLock, TwoProcessesStoringAtOnceKeepEverySlot)
{
    TempBankFolder temp;
    const juce::String self =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess children[2];
    ::setenv(childFolderVariable, temp.folder.getFullPathName().toRawUTF8(), 1);
    for (int c = 0; c < 2; ++c)
    {
        ::setenv(childFirstSlotVariable, c == 0 ? "1" : "51", 1);
        ASSERT_TRUE(children[c].start(juce::StringArray{self, "--gtest_filter=BankLockChild.*"}));
    }
    ::unsetenv(childFolderVariable);
    ::unsetenv(childFirstSlotVariable);
    const double start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(temp.folder.getChildFile("go").create());
    for (auto& child : children)
    {
        const juce::String output = child.readAllProcessOutput();
        EXPECT_TRUE(child.waitForProcessToFinish(60000));
        EXPECT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
    }
    RecordProperty("milliseconds", (int)(juce::Time::getMillisecondCounterHiRes() - start));

    const auto slots = bankOnDisk(temp.bank());
    std::vector<int> lost;
    for (int slot = 1; slot <= userbank::numSlots; ++slot)
    {
        const PresetData& stored = slots[(size_t)slot - 1];
        const auto cutoff = stored.values.find("cutoff");
        if (stored.name != slotName(slot).toStdString() || cutoff == stored.values.end() ||
            std::abs(cutoff->second - (100.0f + (float)slot)) > 0.01f)
            lost.push_back(slot);
    }
    EXPECT_EQ(lost, std::vector<int>{}) << lost.size() << " slots lost";
}

TEST(BankLock, StoreGivesUpAfterItsWaitAndSaysWhy)
{
    TempBankFolder temp;
    MorvekOneAudioProcessor p;
    ASSERT_TRUE(p.presets.storeUser(3, "before").wasOk());
    const juce::String before = temp.bank().loadFileAsString();

    const BankLock other(temp.bank(), 0);
    ASSERT_TRUE(other.held());
    p.presets.lockWaitMs = 200;
    const juce::Result stored = p.presets.storeUser(4, "while locked");
    ASSERT_TRUE(stored.failed());
    EXPECT_TRUE(stored.getErrorMessage().contains(temp.bank().getFullPathName())) << stored.getErrorMessage();
    EXPECT_TRUE(stored.getErrorMessage().contains("locked")) << stored.getErrorMessage();
    EXPECT_EQ(temp.bank().loadFileAsString(), before) << "the bank is not touched";
    EXPECT_EQ(p.presets.user[3].name, "WHILE LOCKED") << "the slot is kept in memory";
    EXPECT_EQ(p.getCurrentProgram(), 103);
}

// One waiting is next in line: the holder, coming back at once after its
// store, queues behind it instead of taking the bank again.
TEST(BankLock, AWaitingStoreIsNextInLine)
{
    TempBankFolder temp;
    auto first = std::make_unique<BankLock>(temp.bank(), 0);
    ASSERT_TRUE(first->held());
    std::atomic<bool> secondHeld{false}, tried{false};
    std::thread waiting(
        [&]
        {
            const BankLock second(temp.bank(), 600000);
            secondHeld = second.held();
            while (!tried)
                std::this_thread::yield();
        });
    while (!BankLock::someoneInLine(temp.bank()))
        std::this_thread::yield();
    first.reset();
    EXPECT_FALSE(BankLock(temp.bank(), 0).held()) << "the one waiting goes first";
    tried = true;
    waiting.join();
    EXPECT_TRUE(secondHeld);
    EXPECT_TRUE(BankLock(temp.bank(), 0).held());
}

TEST(BankLock, ReleasedWithItsHolder)
{
    TempBankFolder temp;
    {
        const BankLock first(temp.bank(), 0);
        ASSERT_TRUE(first.held());
        EXPECT_FALSE(BankLock(temp.bank(), 0).held());
    }
    EXPECT_TRUE(BankLock(temp.bank(), 0).held());
    EXPECT_TRUE(BankLock::lockFileFor(temp.bank()).existsAsFile());
}
