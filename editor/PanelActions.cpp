#include "editor/PanelActions.h"

#include "processor/PluginProcessor.h"

namespace morvek::ui
{

namespace actions
{

namespace
{
constexpr int numPrograms = PresetManager::numPrograms;
constexpr uint8_t stepOn = 1, accent = 2, slide = 4;
} // namespace

int previousProgram(int current)
{
    return (current + numPrograms - 1) % numPrograms;
}

int nextProgram(int current)
{
    return (current + 1) % numPrograms;
}

int slotProgram(int itemId)
{
    return itemId + PresetManager::numFactory - 1;
}

int playingStep(const MorvekOneAudioProcessor& processor)
{
    if (processor.rawValue("arp_on") > 0.5f)
        return processor.arpStep();
    return -1;
}

void randomPattern(StepPattern& pattern, juce::Random& random)
{
    constexpr int n = StepPattern::numSteps;
    uint8_t flags[n];
    int8_t notes[n];
    // The draws happen in this order for every step, so that a seed names a
    // pattern; accent and slide are drawn even for steps that stay silent.
    for (int i = 0; i < n; ++i)
    {
        const bool on = i % 4 == 0 || random.nextFloat() > 0.3f;
        const bool accented = random.nextFloat() > 0.72f;
        const bool sliding = random.nextFloat() > 0.78f;
        notes[i] = randomNotes[random.nextInt((int)std::size(randomNotes))];
        flags[i] = (uint8_t)((on ? stepOn : 0) | (accented ? accent : 0) | (sliding ? slide : 0));
    }
    for (int i = 0; i < n; ++i)
    {
        pattern.flags[i].store(flags[i]);
        pattern.notes[i].store(notes[i]);
    }
}

void clearPattern(StepPattern& pattern)
{
    for (int i = 0; i < StepPattern::numSteps; ++i)
    {
        pattern.flags[i].store(stepOn);
        pattern.notes[i].store(0);
    }
}

} // namespace actions

} // namespace morvek::ui
