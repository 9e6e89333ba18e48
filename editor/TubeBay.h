#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window onto the two valves of the header. They warm up over the first
// 2.2 seconds after the editor opens, then glow and flicker with the engine's
// published tube heat: a hot picture cross-faded over a cold one, with soft
// light over the bulbs and filaments. Message thread only.
class TubeBay : public juce::Component, public juce::Timer
{
public:
    explicit TubeBay(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // The bay as it looks `seconds` after it was built.
    void paintAt(juce::Graphics& g, double seconds);

    // How much of the hot picture shows, 0 .. 1, for a published heat at a
    // time since construction.
    static float heat(float tubeHeat, double seconds);

private:
    void paintGlows(juce::Graphics& g, float h) const;

    MorvekOneAudioProcessor* processor;
    double startMs;
};
