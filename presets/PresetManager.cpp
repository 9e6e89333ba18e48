#include "PresetManager.h"

#include "../processor/Parameters.h"
#include "UserBank.h"

namespace morvek
{

namespace
{

constexpr int maxNameLength = 22;

juce::File& bankFolderOverride()
{
    static juce::File folder;
    return folder;
}

} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& state, StepPattern& livePattern)
    : apvts(&state), pattern(&livePattern), factory(buildFactoryPresets())
{
    user.reserve((size_t)numUser);
    for (int i = 0; i < numUser; ++i)
        user.push_back(userbank::freeSlot(i));
    userbank::readBankFile(bankFile(), user);
}

const PresetData& PresetManager::program(int index) const
{
    const int i = juce::jlimit(0, numPrograms - 1, index);
    return index > numFactory - 1 ? user[(size_t)(i - numFactory)] : factory[(size_t)i];
}

void PresetManager::load(int index)
{
    current = juce::jlimit(0, numPrograms - 1, index);
    const PresetData& p = program(index);
    for (const auto& def : allParams())
    {
        if (auto* param = apvts->getParameter(def.id))
        {
            const auto it = p.values.find(def.id);
            const float v = it != p.values.end() ? it->second : def.defaultValue;
            const float n = param->convertTo0to1(v);
            param->setValue(n);
            param->sendValueChangedMessageToListeners(n);
        }
    }
    userbank::copyPattern(p, *pattern);
}

PresetData PresetManager::captureSlot(int index, const juce::String& name) const
{
    PresetData slot;
    const juce::String trimmed = name.trim();
    const juce::String full =
        trimmed.isEmpty() ? juce::String(userbank::freeSlot(index).name) : trimmed.toUpperCase();
    slot.name = full.substring(0, maxNameLength).toStdString();
    slot.category = "USER";
    for (const auto& def : allParams())
        if (auto* param = apvts->getParameter(def.id))
            slot.values[def.id] = param->convertFrom0to1(param->getValue());
    userbank::copyPattern(*pattern, slot);
    return slot;
}

void PresetManager::storeUser(int slotNumber, const juce::String& name)
{
    const int s = juce::jlimit(1, numUser, slotNumber) - 1;
    PresetData slot = captureSlot(s, name);
    current = numFactory + s;

    // Another instance may have stored slots since this one read the bank:
    // take them in first, so that writing does not erase them.
    const juce::File file = bankFile();
    const userbank::FileState found = userbank::readBankFile(file, user);
    user[(size_t)s] = std::move(slot);

    // A bank that cannot be read is someone's sounds all the same: it is
    // written over only once a copy of it is safe.
    if (found == userbank::FileState::unreadable && !userbank::keepCopy(file))
        return;
    userbank::writeBankFile(file, user);
}

juce::File PresetManager::bankFile()
{
    auto dir = bankFolderOverride();
    if (dir == juce::File())
        dir = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                  .getChildFile("MorvekAudio")
                  .getChildFile("morvek_one");
    dir.createDirectory();
    return dir.getChildFile("user_presets.xml");
}

void PresetManager::setBankFolder(const juce::File& folder)
{
    bankFolderOverride() = folder;
}

} // namespace morvek
