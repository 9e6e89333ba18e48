/*
 * Holds the factory presets and the 100 user slots, and moves sounds between them, the parameters,
 * the live patterns and the user bank file. The constructor starts every user slot free and then
 * reads the bank over them. Each later store locks the bank, re-reads it into the slots, sets its
 * one slot and writes the whole bank back. replaceUserBank writes a new bank after making a
 * backup. An unreadable bank is copied aside before anything writes over it. Messages for the user
 * collect in notice until takeNotice hands them out. The bank folder is one static setting shared
 * by all instances.
 */
#include "presets/PresetManager.h"

#include "parameters/Parameters.h"
#include "presets/BankLock.h"
#include "presets/UserBank.h"
#include "presets/WholeFile.h"

#include <cstring>
#include <utility>

namespace morvek
{

namespace
{

constexpr int maxNameLength = 22;

// A function-local static, so every instance shares the setting. It starts as an empty File, which
// bankFile reads as no override.
juce::File& bankFolderOverride()
{
    static juce::File folder;
    return folder;
}

// Drops every code point below 0x20 and DEL, so a tab or newline in a typed name disappears rather
// than becoming a space.
juce::String withoutControlCharacters(const juce::String& text)
{
    juce::String kept;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f)
            kept += c;
    }
    return kept;
}

// MemoryBlock's own comparison hands memcmp null pointers for empty blocks.
bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() &&
           (a.isEmpty() || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& state, LivePatterns& livePatterns)
    : apvts(&state), patterns(&livePatterns), factory(buildFactoryPresets())
{
    user.reserve((size_t)numUser);
    // Every slot starts free, so slots that the bank does not name stay free after the read.
    for (int i = 0; i < numUser; ++i)
        user.push_back(userbank::freeSlot(i));
    readBankAtStart();
}

void PresetManager::readBankAtStart()
{
    const juce::File file = bankFile();
    const FileResult read = userbank::readBankFile(file, user);
    // A missing bank is the normal first start: the free slots stand and nothing is told. A failed
    // read leaves the slots as they were, because the reader commits only a fully read document.
    if (read || read.missing)
        return;
    // Kept at once, before any store could write over it, and told once.
    const FileResult kept = keepUnreadableBank(file);
    notice = read.error +
             (kept ? " It was kept as \"" + keptCopy.getFullPathName() + "\"; the user slots start free."
                   : " No copy of it could be kept: " + kept.error +
                         " The user slots start free; the bank file is left as it is.");
}

FileResult PresetManager::keepUnreadableBank(const juce::File& file)
{
    // Every instance (and every start) meets the same damaged bank: a copy
    // that already holds its bytes is kept once, not again and again.
    juce::MemoryBlock now;
    // When the bank itself cannot be read, no copy is compared, and keepCopy then reports that
    // same read failure. Only siblings named like the bank and ending in .bak are compared.
    if (wholefile::read(file, now))
        for (const auto& copy : file.getParentDirectory().findChildFiles(
                 juce::File::findFiles, false, file.getFileName() + "*.bak", juce::File::FollowSymlinks::no))
            if (juce::MemoryBlock kept; wholefile::read(copy, kept) && sameBytes(kept, now))
            {
                keptCopy = copy;
                return FileResult::done();
            }
    return userbank::keepCopy(file, keptCopy);
}

void PresetManager::tell(const juce::String& message)
{
    // Messages are joined by a blank line, so that several can be shown at once.
    notice = notice.isEmpty() ? message : notice + "\n\n" + message;
}

juce::String PresetManager::takeNotice()
{
    // Returns the collected text and leaves notice empty, so each message is shown once.
    return std::exchange(notice, {});
}

const PresetData& PresetManager::program(int index) const
{
    const int i = juce::jlimit(0, numPrograms - 1, index);
    // The test uses the unclamped index, but the element is picked with the clamped one. So -5
    // gives factory[0], 100 gives user[0] and 250 gives user[99].
    return index > numFactory - 1 ? user[(size_t)(i - numFactory)] : factory[(size_t)i];
}

void PresetManager::load(int index)
{
    current = juce::jlimit(0, numPrograms - 1, index);
    apply(program(index));
}

void PresetManager::apply(const PresetData& p)
{
    for (const auto& def : allParams())
    {
        if (auto* param = apvts->getParameter(def.id))
        {
            const auto it = p.values.find(def.id);
            // A parameter that the program does not mention goes to its default, so no value of
            // the previous sound lingers.
            const float v = it != p.values.end() ? it->second : def.defaultValue;
            const float n = param->convertTo0to1(v);
            // setValue alone tells no listener. Sending the change afterwards lets attachments and
            // other listeners follow it.
            param->setValue(n);
            param->sendValueChangedMessageToListeners(n);
        }
    }
    patterns->store(p.patterns);
}

PresetData PresetManager::captureSlot(int index, const juce::String& name) const
{
    PresetData slot;
    // Control characters are left out: the bank's XML could only carry them
    // as references that no XML reader accepts.
    const juce::String trimmed = withoutControlCharacters(name).trim();
    // A name that is blank after trimming takes that slot's free-slot name, e.g. index 4 gives
    // USER 005. Otherwise " acid line" becomes "ACID LINE", and the cut to 22 characters comes
    // after upper-casing.
    const juce::String full =
        trimmed.isEmpty() ? juce::String(userbank::freeSlot(index).name) : trimmed.toUpperCase();
    slot.name = full.substring(0, maxNameLength).toStdString();
    slot.category = "USER";
    for (const auto& def : allParams())
        if (auto* param = apvts->getParameter(def.id))
            slot.values[def.id] = param->convertFrom0to1(param->getValue());
    slot.patterns = patterns->load();
    return slot;
}

juce::Result PresetManager::storeUser(int slotNumber, const juce::String& name)
{
    const int s = juce::jlimit(1, numUser, slotNumber) - 1;
    // The slot becomes current even when the write below fails, since the sound is then held in
    // memory.
    current = numFactory + s;
    return putUser(s + 1, captureSlot(s, name));
}

juce::Result PresetManager::putUser(int slotNumber, PresetData slot)
{
    const int s = juce::jlimit(1, numUser, slotNumber) - 1;

    // Another instance, here or in another program, may store slots at the
    // same moment: the bank is re-read and written under one lock, so that
    // neither write erases the other's slots.
    const juce::File file = bankFile();
    const BankLock lock(file, lockWaitMs);
    if (!lock.held())
    {
        // Without the lock the bank file is not touched; only the slot in memory changes.
        user[(size_t)s] = std::move(slot);
        return juce::Result::fail(lock.failure());
    }
    // The re-read brings in slots that other instances wrote since the last read. It comes before
    // this slot is set, so this store wins for its own slot. A failed read leaves user as it was.
    const FileResult found = userbank::readBankFile(file, user);
    user[(size_t)s] = std::move(slot);

    // A bank that cannot be read is someone's sounds all the same: it is
    // written over only once a copy of it is safe.
    if (!found && !found.missing)
        if (const FileResult kept = keepUnreadableBank(file); !kept)
            return juce::Result::fail(found.error + " No copy of it could be kept: " + kept.error +
                                      " The bank file is left as it is.");
    // writeBankFile also reads the file back and compares it, so a write that does not read back
    // the same counts as failed.
    if (const FileResult written = userbank::writeBankFile(file, user); !written)
        return juce::Result::fail(written.error + " The slot is stored in memory only.");
    return juce::Result::ok();
}

FileResult PresetManager::replaceUserBank(std::vector<PresetData> slots)
{
    juce::File backup;
    return replaceUserBank(std::move(slots), backup);
}

FileResult PresetManager::replaceUserBank(std::vector<PresetData> slots, juce::File& backup)
{
    const juce::File file = bankFile();
    const BankLock lock(file, lockWaitMs);
    if (!lock.held())
        return FileResult::failed(lock.failure());
    // The size is checked only once the lock is held. A wrong count changes neither the file nor
    // the slots.
    if (slots.size() != (size_t)numUser)
        return FileResult::failed("A bank holds " + juce::String(numUser) + " slots; nothing was changed.");
    // No backup is made when there is no bank, so backup keeps whatever the caller passed in.
    if (file.exists())
        if (const FileResult kept = userbank::keepCopy(file, backup); !kept)
            return FileResult::failed(kept.error + " The bank was not replaced.");
    if (const FileResult written = userbank::writeBankFile(file, slots); !written)
        return written;
    // The slots in memory change only after the write has succeeded.
    user = std::move(slots);
    return FileResult::done();
}

PresetData PresetManager::currentSound() const
{
    // The slot number matters only for the blank-name fallback, and the next line overwrites that
    // name.
    PresetData sound = captureSlot(0, {});
    sound.name = program(current).name;
    sound.category = program(current).category;
    return sound;
}

juce::File PresetManager::bankFile()
{
    auto dir = bankFolderOverride();
    // An empty File, the override's starting value, means the user's application-data folder.
    if (dir == juce::File())
        dir = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                  .getChildFile("MorvekAudio")
                  .getChildFile("morvek_one");
    // This runs on every lookup, so a folder removed while running is made again. A failure to
    // create it is not reported here.
    dir.createDirectory();
    return dir.getChildFile("user_presets.xml");
}

void PresetManager::setBankFolder(const juce::File& folder)
{
    bankFolderOverride() = folder;
}

} // namespace morvek
