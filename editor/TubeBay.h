#pragma once

#include "editor/CachedLayer.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace morvek::ui
{

// The window onto the two valves of the header. They warm up over the first
// 2.2 seconds after the editor opens, then glow and flicker with the engine's
// published tube heat: a hot picture cross-faded over a cold one, with soft
// light over the bulbs and filaments. The flicker changes the picture on
// almost every tick, so the bay repaints up to 30 times a second (a tick that
// finds the glow unchanged repaints nothing). The pictures at their drawn
// size, the cross-fades of the last opacities shown and the vignette are kept
// as layers, so that a tick costs two copies and the glows. Message thread
// only.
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
    // The hot picture over the cold one at an opacity of alpha / 255.
    struct Crossfade
    {
        juce::uint8 alpha;
        std::uint64_t lastUse;
        std::unique_ptr<CachedLayer> layer;
    };

    CachedLayer& crossfade(juce::uint8 alpha);
    void paintCrossfade(juce::Graphics& g, juce::uint8 alpha);
    void paintPicture(juce::Graphics& g, const juce::Image& picture) const;
    void paintVignette(juce::Graphics& g) const;
    void paintGlows(juce::Graphics& g, float h) const;

    MorvekOneAudioProcessor* processor;
    double startMs;
    float glow = 0.0f;
    CachedLayer cold;
    CachedLayer hot;
    CachedLayer vignette;
    std::vector<Crossfade> crossfades;
    std::uint64_t crossfadeUses = 0;
};

} // namespace morvek::ui
