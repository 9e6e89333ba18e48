#include "TubeBay.h"

#include "Theme.h"

#include <cmath>

namespace
{
constexpr double warmUpSeconds = 2.2;
// The valves never fall below this share of full glow once warm.
constexpr float idleGlow = 0.42f;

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
    : processor(&p), startMs(juce::Time::getMillisecondCounterHiRes())
{
    startTimer(33);
}

void TubeBay::timerCallback()
{
    repaint();
}

void TubeBay::paint(juce::Graphics& g)
{
    paintAt(g, (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001);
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

void TubeBay::paintAt(juce::Graphics& g, double seconds)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto area = getLocalBounds().toFloat();
    const float glow = heat(processor->tubeHeat(), seconds);
    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path window;
        window.addRoundedRectangle(area, 6.0f);
        g.reduceClipRegion(window);

        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (ui::img::tubesCold().isValid())
            g.drawImage(ui::img::tubesCold(), area);
        if (ui::img::tubesHot().isValid())
        {
            g.setOpacity(glow);
            g.drawImage(ui::img::tubesHot(), area);
        }
        paintGlows(g, glow);

        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8)0), w / 2.0f,
                                               h / 2.0f, juce::Colours::black.withAlpha((juce::uint8)0x73),
                                               0.0f, 0.0f, true));
        g.fillRect(area);
    }
    g.setColour(ui::col::red.withAlpha((juce::uint8)0xCC));
    g.drawRoundedRectangle(frameOf(w, h), 6.0f, 1.2f);
}

void TubeBay::paintGlows(juce::Graphics& g, float h) const
{
    const auto w = (float)getWidth();
    const auto height = (float)getHeight();
    for (const float valve : {0.343f, 0.653f})
    {
        const float cx = valve * w;
        g.setGradientFill(juce::ColourGradient(withFraction(0xFF8A1F, 0.26f * h), cx, 0.58f * height,
                                               withFraction(0xFF8A1F, 0.0f), cx + 0.13f * w, 0.58f * height,
                                               true));
        g.fillEllipse(cx - 0.15f * w, 0.085f * height, 0.3f * w, 0.95f * height);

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
