#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvek::ui
{

// The 14-segment output meter of the header: rises at once, falls by 15 %
// per tick. A tick repaints only the segments that light up or go dark.
// Message thread only.
class LevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit LevelMeter(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // Takes in the published level; returns the local area whose pixels
    // change with it (empty when no segment does).
    juce::Rectangle<int> advance();

private:
    int litSegments() const;
    juce::Rectangle<int> segmentsBetween(int first, int last) const;

    MorvekOneAudioProcessor* processor;
    float level = 0.0f;
    int shownSegments = 0;
};

} // namespace morvek::ui
