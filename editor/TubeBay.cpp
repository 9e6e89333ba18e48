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
// The flicker of a valve at rest moves among about a dozen steps.
constexpr size_t keptFrames = 16;

juce::Colour withFraction(juce::uint32 rgb, float alpha)
{
    return juce::Colour(0xFF000000 | rgb)
        .withAlpha((juce::uint8)juce::jlimit(0, 255, juce::roundToInt(255.0f * alpha)));
}

juce::Rectangle<float> frameOf(float w, float h)
{
    return {0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f)};
}
} // namespace

TubeBay::TubeBay(MorvekOneAudioProcessor& p)
    : processor(&p), startMs(juce::Time::getMillisecondCounterHiRes()),
      cold(juce::Image::RGB, [this](juce::Graphics& g) { paintPicture(g, ui::img::tubesCold()); }),
      hot(juce::Image::RGB, [this](juce::Graphics& g) { paintPicture(g, ui::img::tubesHot()); }),
      vignette(juce::Image::ARGB, [this](juce::Graphics& g) { paintVignette(g); })
{
    // Opaque: each frame carries what lies under its corners, so nothing
    // behind the bay is painted again when it changes.
    setOpaque(true);
    startTimer(33);
}

void TubeBay::timerCallback()
{
    if (advance((juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001))
        repaint();
}

bool TubeBay::advance(double seconds)
{
    const juce::uint8 previous = step;
    step = juce::Colours::black.withAlpha(heat(processor->tubeHeat(), seconds)).getAlpha();
    return step != previous;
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
    // The step of the last tick, so that a repaint for any other reason
    // shows what that tick showed.
    frame(step).draw(g, getWidth(), getHeight());
}

CachedLayer& TubeBay::frame(juce::uint8 alpha)
{
    ++frameUses;
    auto kept =
        std::find_if(frames.begin(), frames.end(), [alpha](const Frame& f) { return f.alpha == alpha; });
    if (kept == frames.end())
    {
        if (frames.size() == keptFrames)
            frames.erase(std::min_element(frames.begin(), frames.end(),
                                          [](const Frame& a, const Frame& b)
                                          { return a.lastUse < b.lastUse; }));
        auto layer = std::make_unique<CachedLayer>(juce::Image::RGB, [this, alpha](juce::Graphics& g)
                                                   { paintFrame(g, alpha); });
        frames.push_back({alpha, 0, std::move(layer)});
        kept = frames.end() - 1;
    }
    kept->lastUse = frameUses;
    return *kept->layer;
}

void TubeBay::paintFrame(juce::Graphics& g, juce::uint8 alpha)
{
    const auto area = getLocalBounds().toFloat();
    if (paintBackdrop)
    {
        juce::Graphics::ScopedSaveState state(g);
        paintBackdrop(g);
    }
    else
        g.fillAll(juce::Colours::black);
    const float glow = (float)alpha / 255.0f;
    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path window;
        window.addRoundedRectangle(area, 6.0f);
        g.reduceClipRegion(window);

        // The cross-fade is made whole first and then laid down, so that the
        // window's anti-aliased edge blends one picture, not two.
        CachedLayer crossfade(juce::Image::ARGB,
                              [this, glow](juce::Graphics& c) { paintCrossfade(c, glow); });
        crossfade.draw(g, getWidth(), getHeight());
        paintGlows(g, glow);
        g.setOpacity(1.0f);
        vignette.draw(g, getWidth(), getHeight());
    }
    g.setColour(ui::col::red.withAlpha((juce::uint8)0xCC));
    g.drawRoundedRectangle(frameOf(area.getWidth(), area.getHeight()), 6.0f, 1.2f);
}

void TubeBay::paintCrossfade(juce::Graphics& g, float glow)
{
    if (ui::img::tubesCold().isValid())
        cold.draw(g, getWidth(), getHeight());
    if (ui::img::tubesHot().isValid())
    {
        g.setOpacity(glow);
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

void TubeBay::paintGlows(juce::Graphics& g, float h) const
{
    const auto w = (float)getWidth();
    const auto height = (float)getHeight();
    for (const float valve : {0.343f, 0.653f})
    {
        const float cx = valve * w;
        const float reach = 0.13f * w;
        g.setGradientFill(juce::ColourGradient(withFraction(0xFF8A1F, 0.26f * h), cx, 0.58f * height,
                                               withFraction(0xFF8A1F, 0.0f), cx + reach, 0.58f * height,
                                               true));
        {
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

        for (const float filament : {0.443f, 0.754f})
        {
            const float cy = filament * height;
            const float r = (0.16f + 0.05f * h) * height;
            juce::ColourGradient light(withFraction(0xFFD49A, 0.55f * h), cx, cy,
                                       withFraction(0xFF7A14, 0.0f), cx + r, cy, true);
            light.addColour(0.25, withFraction(0xFFA840, 0.3f * h));
            g.setGradientFill(light);
            g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
        }
    }
}

} // namespace morvek::ui
