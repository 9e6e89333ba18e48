#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvek::ui
{

// A picture that a component draws the same way on every paint (a backdrop,
// a photograph at its drawn size), rendered once at the resolution of the
// device it is shown on and copied from then on. A new scale factor or size
// renders it again. Message thread only.
class CachedLayer
{
public:
    using Renderer = std::function<void(juce::Graphics&)>;

    // `render` draws the picture in the component's coordinates.
    CachedLayer(juce::Image::PixelFormat format, Renderer render);

    // Draws the layer over (0, 0, width, height) with g's current opacity.
    void draw(juce::Graphics& g, int width, int height);

    // Off, every draw renders its layer again, as though nothing were kept;
    // the panel's tests draw both ways and compare.
    static void setCaching(bool enabled);

private:
    juce::Image::PixelFormat format;
    Renderer render;
    juce::Image image;
    float scale = 0.0f;
    juce::Point<int> size;
};

} // namespace morvek::ui
