/*
 * Drives a segmented meter from the processor's output level, using a 33 ms timer. On each tick,
 * advance() keeps the larger of two values: the held level decayed by 15 %, or the new reading. It
 * then counts the lit segments and returns only the band between the old count and the new one, so
 * the repaint covers that band alone. paint() redraws every segment from the same held level. Both
 * paths go through shownLevel and isLit, so the two always agree on which segments are lit.
 */
#include "editor/LevelMeter.h"

namespace morvek::ui
{

namespace
{
constexpr int segments = 14;

float shownLevel(float level)
{
    // The reading is boosted by 15 % and then clamped, so a reading of about 0.87 already fills
    // the meter; for example, 0.5 is shown as 0.575.
    return juce::jlimit(0.0f, 1.0f, 1.15f * level);
}

// Segment i, 1 at the bottom, is lit from this shown level up.
bool isLit(float shown, int i)
{
    // With 14 segments, segment 9 needs more than 8/14 ≈ 0.571, so a shown level of 0.575 lights 9
    // segments, and segment 10 waits for 9/14 ≈ 0.643.
    return shown > (float)(i - 1) / (float)segments;
}
} // namespace

LevelMeter::LevelMeter(MorvekOneAudioProcessor& p) : processor(&p)
{
    startTimer(33);
}

void LevelMeter::timerCallback()
{
    const auto changed = advance();
    if (!changed.isEmpty())
        repaint(changed);
}

juce::Rectangle<int> LevelMeter::advance()
{
    // Falls by 15 % per 33 ms tick unless the new reading is higher, which takes over at once.
    level = juce::jmax(level * 0.85f, processor->outputLevel());
    const int lit = litSegments();
    if (lit == shownSegments)
        return {};
    // The same band is covered whichever way the count moves: going from 3 to 6 lit, or from 6 to
    // 3, both repaint segments 4 through 6.
    const auto changed = segmentsBetween(juce::jmin(lit, shownSegments) + 1, juce::jmax(lit, shownSegments));
    shownSegments = lit;
    return changed;
}

int LevelMeter::litSegments() const
{
    const float shown = shownLevel(level);
    int lit = 0;
    for (int i = 1; i <= segments; ++i)
        lit += isLit(shown, i) ? 1 : 0;
    return lit;
}

juce::Rectangle<int> LevelMeter::segmentsBetween(int first, int last) const
{
    const float q = (float)getHeight() / (float)segments;
    const auto h = (float)getHeight();
    // The anti-aliased edges of a segment reach into the pixel rows beside it.
    return juce::Rectangle<float>(0.0f, h - (float)last * q, (float)getWidth(), (float)(last - first + 1) * q)
        .getSmallestIntegerContainer()
        .expanded(0, 1)
        .getIntersection(getLocalBounds());
}

void LevelMeter::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const float v = shownLevel(level);
    const float q = h / (float)segments;
    for (int i = 1; i <= segments; ++i)
    {
        const juce::uint32 litColour = i <= 9 ? 0xFFE8D040 : i <= 12 ? 0xFFFFA030 : 0xFFFF3A2A;
        g.setColour(juce::Colour(isLit(v, i) ? litColour : 0xFF2A2518));
        g.fillRoundedRectangle(0.0f, h - (float)i * q + 1.0f, w, q - 2.0f, 1.5f);
    }
}

} // namespace morvek::ui
