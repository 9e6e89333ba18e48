#pragma once

#include "CachedLayer.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window onto the two valves of the header. They warm up over the first
// 2.2 seconds after the editor opens, then glow and flicker with the engine's
// published tube heat: a hot picture cross-faded over a cold one, with soft
// light over the bulbs and filaments. The flicker changes the picture on
// almost every tick, so the bay repaints up to 30 times a second (a tick that
// finds the glow unchanged repaints nothing); the two pictures at their
// drawn size and the vignette are kept as layers, so that a tick costs a few
// copies and the glows. Message thread only.
class TubeBay : public juce::Component, public juce::Timer
{
public:
    explicit TubeBay(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // Takes in the published heat as a tick `seconds` after the bay was built
    // does; true when the glow, and so the picture, changed.
    bool advance(double seconds);

    // The bay as it looks `seconds` after it was built.
    void paintAt(juce::Graphics& g, double seconds);

    // How much of the hot picture shows, 0 .. 1, for a published heat at a
    // time since construction.
    static float heat(float tubeHeat, double seconds);

private:
    void paintPicture(juce::Graphics& g, const juce::Image& picture) const;
    void paintVignette(juce::Graphics& g) const;
    void paintGlows(juce::Graphics& g, float h) const;

    MorvekOneAudioProcessor* processor;
    double startMs;
    float glow = 0.0f;
    ui::CachedLayer cold;
    ui::CachedLayer hot;
    ui::CachedLayer vignette;
};
