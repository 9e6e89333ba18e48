/*
 * Renders a picture once into an image at the target's physical pixel scale and draws that image
 * on later calls. It renders again only when caching is switched off, no image exists yet, or the
 * scale or the requested size has changed.
 */
#include "editor/CachedLayer.h"

namespace morvek::ui
{

namespace
{
// Shared by every layer, so setCaching switches all of them at once.
bool caching = true;
} // namespace

CachedLayer::CachedLayer(juce::Image::PixelFormat pixelFormat, Renderer renderer)
    : format(pixelFormat), render(std::move(renderer))
{
}

void CachedLayer::setCaching(bool enabled)
{
    caching = enabled;
}

void CachedLayer::draw(juce::Graphics& g, int width, int height)
{
    const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!caching || !image.isValid() || deviceScale != scale || size != juce::Point<int>(width, height))
    {
        image = juce::Image(format, juce::jmax(1, juce::roundToInt((float)width * deviceScale)),
                            juce::jmax(1, juce::roundToInt((float)height * deviceScale)), true);
        juce::Graphics layer(image);
        layer.addTransform(juce::AffineTransform::scale(deviceScale));
        render(layer);
        scale = deviceScale;
        size = {width, height};
    }
    g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / deviceScale));
}

} // namespace morvek::ui
