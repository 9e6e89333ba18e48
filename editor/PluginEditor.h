#pragma once

#include "editor/MorvekPanel.h"

namespace morvek::ui
{

// The plug-in's editor: holds the front panel at its design size and scales
// it uniformly to the window, which keeps the panel's 1200 : 730 shape from
// half to double size. Message thread only.
class MorvekOneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvekOneAudioProcessorEditor(MorvekOneAudioProcessor& processor);
    ~MorvekOneAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    MorvekPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvekOneAudioProcessorEditor)
};

} // namespace morvek::ui
