#pragma once

#include "editor/CachedLayer.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace morvek::ui
{

// The window onto the two valves of the header. They warm up over the first
// 2.2 seconds after the editor opens, then glow and flicker with the engine's
// published tube heat: a hot picture cross-faded over a cold one, with soft
// light over the bulbs and filaments. The glow is shown in steps of 1/255, the
// hot picture's opacity; each step's whole picture (with what lies under the
// rounded corners) is kept as an opaque frame, so a tick whose step differs
// from the last costs one copy of a kept frame and a tick in the same step
// repaints nothing. At rest the flicker moves among about a dozen steps.
// Message thread only.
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

    // Draws what lies under the bay's rounded corners, in the bay's
    // coordinates; black when unset.
    std::function<void(juce::Graphics&)> paintBackdrop;

private:
    // The whole bay at glow step alpha / 255.
    struct Frame
    {
        juce::uint8 alpha;
        std::uint64_t lastUse;
        std::unique_ptr<CachedLayer> layer;
    };

    CachedLayer& frame(juce::uint8 alpha);
    void paintFrame(juce::Graphics& g, juce::uint8 alpha);
    void paintCrossfade(juce::Graphics& g, float glow);
    void paintPicture(juce::Graphics& g, const juce::Image& picture) const;
    void paintVignette(juce::Graphics& g) const;
    void paintGlows(juce::Graphics& g, float h) const;

    MorvekOneAudioProcessor* processor;
    double startMs;
    juce::uint8 step = 0;
    CachedLayer cold;
    CachedLayer hot;
    CachedLayer vignette;
    std::vector<Frame> frames;
    std::uint64_t frameUses = 0;
};

} // namespace morvek::ui
