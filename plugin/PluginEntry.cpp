// What every format's wrapper calls to make the plug-in: the processor, with
// the panel it opens. Only the plug-in targets compile this, so the layers
// below the panel never name it.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::AudioProcessorEditor* makePanel(morvek::MorvekOneAudioProcessor& processor)
{
    return new morvek::ui::MorvekOneAudioProcessorEditor(processor);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new morvek::MorvekOneAudioProcessor(makePanel);
}
