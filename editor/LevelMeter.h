#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The 14-segment output meter of the header: rises at once, falls by 15 %
// per tick. Message thread only.
class LevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit LevelMeter(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

private:
    MorvekOneAudioProcessor* processor;
    float level = 0.0f;
};
