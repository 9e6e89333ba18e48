#include "PresetManager.h"

#include "../processor/Parameters.h"

namespace morvek
{

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& state, StepPattern& livePattern)
    : apvts(&state), pattern(&livePattern), factory(buildFactoryPresets()), user((size_t) numUser)
{
    for (int i = 0; i < numUser; ++i)
    {
        user[(size_t) i].name = ("USER " + juce::String(i + 1).paddedLeft('0', 3)).toStdString();
        user[(size_t) i].category = "USER";
    }
}

const PresetData& PresetManager::program(int index) const
{
    const int i = juce::jlimit(0, numPrograms - 1, index);
    return index > numFactory - 1 ? user[(size_t) (i - numFactory)] : factory[(size_t) i];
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
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        pattern->flags[s].store(p.flags[s]);
        pattern->notes[s].store(p.notes[s]);
    }
}

void PresetManager::storeUser(int, const juce::String&) {}

juce::File PresetManager::bankFile()
{
    auto dir = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                   .getChildFile("MorvekAudio")
                   .getChildFile("morvek_one");
    dir.createDirectory();
    return dir.getChildFile("user_presets.xml");
}

} // namespace morvek
