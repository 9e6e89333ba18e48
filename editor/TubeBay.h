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
// light over the bulbs and filaments.
//
// Everything but the filaments' light depends on the glow only through two
// 8-bit values (the hot picture's opacity and the bulbs' light), so for each
// pair the bay is kept twice: up to that light, and whole without it (an
// opaque frame). The filaments' light grows with the exact glow, so where it
// reaches, each paint lays it over the first and the vignette over it, and
// copies the result over the frame: a tick that keeps the pair repaints two
// small areas, one that changes it the bay, one that keeps the glow nothing.
// The picture is pixel for pixel what drawing everything afresh gives.
// Message thread only.
class TubeBay : public juce::Component, public juce::Timer
{
public:
    explicit TubeBay(MorvekOneAudioProcessor& processor);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    // Takes in the published heat as a tick `seconds` after the bay was built
    // does; the area of the bay that changed.
    juce::RectangleList<int> advance(double seconds);

    // The bay as it looks `seconds` after it was built.
    void paintAt(juce::Graphics& g, double seconds);

    // The whole bay at the last tick's glow drawn from its layers, with no
    // frame kept; paint draws this where the filaments' light reaches.
    void paintAfresh(juce::Graphics& g);

    // How much of the hot picture shows, 0 .. 1, for a published heat at a
    // time since construction.
    static float heat(float tubeHeat, double seconds);

    // Draws what lies under the bay's rounded corners, in the bay's
    // coordinates; black when unset.
    std::function<void(juce::Graphics&)> paintBackdrop;

private:
    // The last layers drawn, each under a key of what it was drawn for.
    class KeptLayers
    {
    public:
        KeptLayers(juce::Image::PixelFormat format, size_t capacity);
        CachedLayer& get(std::uint32_t key, CachedLayer::Renderer render);

    private:
        struct Kept
        {
            std::uint32_t key;
            std::uint64_t lastUse;
            std::unique_ptr<CachedLayer> layer;
        };
        juce::Image::PixelFormat format;
        size_t capacity;
        std::vector<Kept> kept;
        std::uint64_t uses = 0;
    };

    static std::uint32_t frameKey(float glow);
    // Where the filaments' light at `glow` falls.
    juce::RectangleList<int> lightReach(float glow) const;
    juce::Path window() const;
    // Where the window covers every pixel whole: its full height, clear of
    // the rounded corners at either side.
    juce::Rectangle<int> windowInterior() const;
    // The bay at `glow` up to the filaments' light: what lies under the
    // corners, the cross-fade and the bulbs' glow, kept per frame key.
    CachedLayer& under(float glow);
    void paintUnder(juce::Graphics& g, float glow);
    // What lies over that: the filaments' light (or none), the vignette and
    // the frame's line.
    void paintOver(juce::Graphics& g, float glow, bool filamentLight);
    // The whole bay at `glow` within `reach`, drawn as paintAfresh draws it.
    void paintLight(juce::Graphics& g, const juce::RectangleList<int>& reach, float glow);
    void paintCrossfade(juce::Graphics& g, juce::uint8 opacity);
    void paintPicture(juce::Graphics& g, const juce::Image& picture) const;
    void paintVignette(juce::Graphics& g) const;
    void paintBulbs(juce::Graphics& g, float h) const;
    void paintFilaments(juce::Graphics& g, float h) const;

    MorvekOneAudioProcessor* processor;
    double startMs;
    float glow = 0.0f;
    CachedLayer cold;
    CachedLayer hot;
    CachedLayer vignette;
    KeptLayers unders;
    KeptLayers frames;
    juce::Image light;
};

} // namespace morvek::ui
