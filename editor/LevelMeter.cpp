#include "LevelMeter.h"

LevelMeter::LevelMeter(MorvekOneAudioProcessor& p) : processor(&p)
{
    startTimer(33);
}

void LevelMeter::timerCallback()
{
    level = juce::jmax(level * 0.85f, processor->outputLevel());
    repaint();
}

void LevelMeter::paint(juce::Graphics& g)
{
    static constexpr int segments = 14;
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const float v = juce::jlimit(0.0f, 1.0f, 1.15f * level);
    const float q = h / (float)segments;
    for (int i = 1; i <= segments; ++i)
    {
        const bool lit = v > (float)(i - 1) / (float)segments;
        const juce::uint32 litColour = i <= 9 ? 0xFFE8D040 : i <= 12 ? 0xFFFFA030 : 0xFFFF3A2A;
        g.setColour(juce::Colour(lit ? litColour : 0xFF2A2518));
        g.fillRoundedRectangle(0.0f, h - (float)i * q + 1.0f, w, q - 2.0f, 1.5f);
    }
}
