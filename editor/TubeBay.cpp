#include "editor/TubeBay.h"

#include "editor/Theme.h"

#include <algorithm>
#include <cmath>

namespace morvek::ui
{

namespace
{
constexpr double warmUpSeconds = 2.2;
// The valves never fall below this share of full glow once warm.
constexpr float idleGlow = 0.42f;
// The flicker spans 8.8 % of the drive: at full drive 23 hot picture
// opacities, among which the bulbs' light changes 6 times, so a steady drive
// never asks for more than 29 frames.
constexpr size_t keptLooks = 32;
// Across the bay's width and down its height.
constexpr float valves[] = {0.343f, 0.653f};
constexpr float filaments[] = {0.443f, 0.754f};

juce::Colour withFraction(juce::uint32 rgb, float alpha)
{
    return juce::Colour(0xFF000000 | rgb)
        .withAlpha((juce::uint8)juce::jlimit(0, 255, juce::roundToInt(255.0f * alpha)));
}

juce::Colour bulbLight(float h)
{
    return withFraction(0xFF8A1F, 0.26f * h);
}

float filamentRadius(float h, float height)
{
    return (0.16f + 0.05f * h) * height;
}

juce::uint8 hotOpacity(float glow)
{
    return juce::Colours::black.withAlpha(glow).getAlpha();
}

juce::Rectangle<float> frameOf(float w, float h)
{
    return {0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f)};
}
} // namespace

TubeBay::KeptLayers::KeptLayers(juce::Image::PixelFormat pixelFormat, size_t count)
    : format(pixelFormat), capacity(count)
{
}

CachedLayer& TubeBay::KeptLayers::get(std::uint32_t key, CachedLayer::Renderer render)
{
    ++uses;
    auto found = std::find_if(kept.begin(), kept.end(), [key](const Kept& k) { return k.key == key; });
    if (found == kept.end())
    {
        if (kept.size() == capacity)
            kept.erase(std::min_element(kept.begin(), kept.end(),
                                        [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; }));
        kept.push_back({key, 0, std::make_unique<CachedLayer>(format, std::move(render))});
        found = kept.end() - 1;
    }
    found->lastUse = uses;
    return *found->layer;
}

TubeBay::TubeBay(MorvekOneAudioProcessor& p)
    : processor(&p), startMs(juce::Time::getMillisecondCounterHiRes()),
      cold(juce::Image::RGB, [this](juce::Graphics& g) { paintPicture(g, ui::img::tubesCold()); }),
      hot(juce::Image::RGB, [this](juce::Graphics& g) { paintPicture(g, ui::img::tubesHot()); }),
      vignette(juce::Image::ARGB, [this](juce::Graphics& g) { paintVignette(g); }),
      unders(juce::Image::RGB, keptLooks), frames(juce::Image::RGB, keptLooks)
{
    // Opaque: each frame carries what lies under its corners, so nothing
    // behind the bay is painted again when it changes.
    setOpaque(true);
    startTimer(33);
}

void TubeBay::timerCallback()
{
    for (const auto& area : advance((juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001))
        repaint(area);
}

juce::RectangleList<int> TubeBay::advance(double seconds)
{
    const float previous = glow;
    glow = heat(processor->tubeHeat(), seconds);
    if (glow == previous)
        return {};
    if (frameKey(glow) != frameKey(previous))
        return getLocalBounds();
    // What the light covered before and what it covers now.
    auto changed = lightReach(previous);
    changed.add(lightReach(glow));
    return changed;
}

void TubeBay::paintAt(juce::Graphics& g, double seconds)
{
    advance(seconds);
    paint(g);
}

float TubeBay::heat(float tubeHeat, double seconds)
{
    const float drive =
        tubeHeat < 0.0f ? idleGlow : idleGlow + (1.0f - idleGlow) * juce::jmin(tubeHeat, 1.0f);
    const auto u = (float)juce::jlimit(0.0, 1.0, seconds / warmUpSeconds);
    const float warm = u * u * (3.0f - 2.0f * u);
    const auto t = (float)seconds;
    const float flicker = 1.0f + 0.022f * std::sin(6.9f * t) + 0.014f * std::sin(17.3f * t + 1.3f) +
                          0.008f * std::sin(41.0f * t);
    return juce::jlimit(0.0f, 1.0f, drive * warm * flicker);
}

void TubeBay::paint(juce::Graphics& g)
{
    // The glow of the last tick, so that a repaint for any other reason
    // shows what that tick showed.
    const float shown = glow;
    frames
        .get(frameKey(shown),
             [this, shown](juce::Graphics& f)
             {
                 under(shown).draw(f, getWidth(), getHeight());
                 paintOver(f, shown, false);
             })
        .draw(g, getWidth(), getHeight());
    paintLight(g, lightReach(shown), shown);
}

void TubeBay::paintAfresh(juce::Graphics& g)
{
    paintUnder(g, glow);
    paintOver(g, glow, true);
}

CachedLayer& TubeBay::under(float h)
{
    return unders.get(frameKey(h), [this, h](juce::Graphics& u) { paintUnder(u, h); });
}

std::uint32_t TubeBay::frameKey(float glow)
{
    return (std::uint32_t)hotOpacity(glow) << 8 | bulbLight(glow).getAlpha();
}

juce::RectangleList<int> TubeBay::lightReach(float h) const
{
    const auto w = (float)getWidth();
    const auto height = (float)getHeight();
    const float r = filamentRadius(h, height);
    juce::RectangleList<int> reach;
    for (const float valve : valves)
    {
        const auto top = juce::Point<float>(valve * w - r, filaments[0] * height - r);
        const auto bottom = juce::Point<float>(valve * w + r, filaments[1] * height + r);
        // A margin, so that no anti-aliased edge of the light lies outside.
        reach.add(juce::Rectangle<float>(top, bottom).getSmallestIntegerContainer().expanded(2));
    }
    reach.clipTo(getLocalBounds());
    return reach;
}

void TubeBay::paintLight(juce::Graphics& g, const juce::RectangleList<int>& reach, float h)
{
    // Drawn into a picture of the whole bay, so that every shape has the
    // coordinates the frames' shapes have, and copied from it. A path clip
    // taken inside a rectangle clip leaves the pixels along the rectangle's
    // edges partly covered, so the light is drawn over a margin that the
    // copy leaves out.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    if (light.getBounds() != size)
        light = juce::Image(juce::Image::RGB, size.getWidth(), size.getHeight(), false);
    {
        juce::RectangleList<int> device;
        for (const auto& area : reach)
            device.add((area.toFloat() * scale).getSmallestIntegerContainer().expanded(2));
        juce::Graphics p(light);
        p.reduceClipRegion(device);
        p.addTransform(juce::AffineTransform::scale(scale));
        under(h).draw(p, getWidth(), getHeight());
        paintOver(p, h, true);
    }
    juce::Graphics::ScopedSaveState state(g);
    if (g.reduceClipRegion(reach))
        g.drawImageTransformed(light, juce::AffineTransform::scale(1.0f / scale));
}

void TubeBay::paintUnder(juce::Graphics& g, float h)
{
    if (paintBackdrop)
    {
        juce::Graphics::ScopedSaveState state(g);
        paintBackdrop(g);
    }
    else
        g.fillAll(juce::Colours::black);
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(window());
    // The cross-fade is made whole first and then laid down, so that the
    // window's anti-aliased edge blends one picture, not two.
    const juce::uint8 opacity = hotOpacity(h);
    CachedLayer crossfade(juce::Image::ARGB,
                          [this, opacity](juce::Graphics& c) { paintCrossfade(c, opacity); });
    crossfade.draw(g, getWidth(), getHeight());
    paintBulbs(g, h);
}

void TubeBay::paintOver(juce::Graphics& g, float h, bool filamentLight)
{
    {
        juce::Graphics::ScopedSaveState state(g);
        // Away from the rounded corners the window covers every pixel whole,
        // so clipping to it there changes nothing and only costs its outline.
        if (!windowInterior().contains(g.getClipBounds()))
            g.reduceClipRegion(window());
        if (filamentLight)
            paintFilaments(g, h);
        g.setOpacity(1.0f);
        vignette.draw(g, getWidth(), getHeight());
    }
    // The frame's line, corners included, lies within this many pixels of
    // the bay's edge.
    constexpr int frameReach = 8;
    if (getLocalBounds().reduced(frameReach).contains(g.getClipBounds()))
        return;
    const auto area = getLocalBounds().toFloat();
    g.setColour(ui::col::red.withAlpha((juce::uint8)0xCC));
    g.drawRoundedRectangle(frameOf(area.getWidth(), area.getHeight()), 6.0f, 1.2f);
}

juce::Rectangle<int> TubeBay::windowInterior() const
{
    // The corners' radius and a pixel of their anti-aliased edge, with a
    // margin for a clip rounded out at a fractional scale.
    constexpr int cornerReach = 9;
    return getLocalBounds().reduced(cornerReach, 0);
}

juce::Path TubeBay::window() const
{
    juce::Path outline;
    outline.addRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    return outline;
}

void TubeBay::paintCrossfade(juce::Graphics& g, juce::uint8 opacity)
{
    if (ui::img::tubesCold().isValid())
        cold.draw(g, getWidth(), getHeight());
    if (ui::img::tubesHot().isValid())
    {
        g.setOpacity((float)opacity / 255.0f);
        hot.draw(g, getWidth(), getHeight());
    }
}

void TubeBay::paintPicture(juce::Graphics& g, const juce::Image& picture) const
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(picture, getLocalBounds().toFloat());
}

void TubeBay::paintVignette(juce::Graphics& g) const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8)0), w / 2.0f, h / 2.0f,
                                           juce::Colours::black.withAlpha((juce::uint8)0x73), 0.0f, 0.0f,
                                           true));
    g.fillRect(getLocalBounds().toFloat());
}

void TubeBay::paintBulbs(juce::Graphics& g, float h) const
{
    const auto w = (float)getWidth();
    const auto height = (float)getHeight();
    for (const float valve : valves)
    {
        const float cx = valve * w;
        const float reach = 0.13f * w;
        g.setGradientFill(juce::ColourGradient(bulbLight(h), cx, 0.58f * height, withFraction(0xFF8A1F, 0.0f),
                                               cx + reach, 0.58f * height, true));
        // Beyond its radius the glow is fully transparent and leaves every
        // pixel as it was: only the square around that circle (with a
        // margin, so that the clip's edge lies where nothing shows) is filled.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(juce::Rectangle<float>(2.0f * reach, 2.0f * reach)
                               .withCentre({cx, 0.58f * height})
                               .getSmallestIntegerContainer()
                               .expanded(2));
        g.fillEllipse(cx - 0.15f * w, 0.085f * height, 0.3f * w, 0.95f * height);
    }
}

// Drawn after both bulbs' glow: each valve's light lies apart from the other
// valve's glow, so the order between them changes no pixel.
void TubeBay::paintFilaments(juce::Graphics& g, float h) const
{
    const auto w = (float)getWidth();
    const auto height = (float)getHeight();
    for (const float valve : valves)
        for (const float filament : filaments)
        {
            const float cx = valve * w;
            const float cy = filament * height;
            const float r = filamentRadius(h, height);
            juce::ColourGradient light(withFraction(0xFFD49A, 0.55f * h), cx, cy,
                                       withFraction(0xFF7A14, 0.0f), cx + r, cy, true);
            light.addColour(0.25, withFraction(0xFFA840, 0.3f * h));
            g.setGradientFill(light);
            g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
        }
}

} // namespace morvek::ui
