/*
 * Turns the pointer's height on a vertical strip into a wheel value, sends each new value to
 * onChange and draws a cylinder whose ridges and red marker move with the value. Press and drag
 * both go through moveTo and setValue.
 */
#include "editor/Wheel.h"

#include "editor/Theme.h"

#include <cmath>

namespace morvek::ui
{

Wheel::Wheel(bool isBipolar, std::function<void(float)> changed)
    : onChange(std::move(changed)), bipolar(isBipolar)
{
}

void Wheel::mouseDown(const juce::MouseEvent& event)
{
    moveTo(event.position.y);
}

void Wheel::mouseDrag(const juce::MouseEvent& event)
{
    moveTo(event.position.y);
}

void Wheel::mouseUp(const juce::MouseEvent&)
{
    // Only the bipolar wheel springs back; setValue reports that 0 to onChange like any other
    // value.
    if (bipolar)
        setValue(0.0f);
}

void Wheel::moveTo(float y)
{
    // The whole height maps, top +1 and bottom -1; beyond the edges it clamps.
    const float t = juce::jlimit(-1.0f, 1.0f, 1.0f - 2.0f * y / (float)getHeight());
    // With a height of 100 and y at 25, t is 0.5: a bipolar wheel takes 0.5, a unipolar one 0.75.
    setValue(bipolar ? t : (t + 1.0f) / 2.0f);
}

void Wheel::setValue(float newValue)
{
    value = newValue;
    if (onChange)
        onChange(value);
    repaint();
}

void Wheel::paint(juce::Graphics& g)
{
    const float w4 = (float)juce::jmax(getWidth() - 4, 0);
    const float h4 = (float)juce::jmax(getHeight() - 4, 0);
    g.setColour(juce::Colour(0xFF0A0B0D));
    g.fillRoundedRectangle(2.0f, 2.0f, w4, h4, 5.0f);

    const float bodyW = juce::jmax(w4 - 8.0f, 0.0f);
    const float bodyH = juce::jmax(h4 - 6.0f, 0.0f);
    juce::ColourGradient cylinder(juce::Colour(0xFF4A4D55), 6.0f, 0.0f, juce::Colour(0xFF4A4D55),
                                  6.0f + bodyW, 0.0f, false);
    cylinder.addColour(0.5, juce::Colour(0xFF15161A));
    g.setGradientFill(cylinder);
    g.fillRoundedRectangle(6.0f, 5.0f, bodyW, bodyH, 4.0f);

    // The ridges scroll 90 pixels per unit of value, so the wheel seems to turn.
    if (bodyW > 4.0f)
    {
        g.setColour(juce::Colour(0xFF0B0C0E));
        // The added 1000 keeps the argument positive for values down to -1, so the offset stays in
        // 0 .. 9; at 0.5 it is 1045 mod 9 = 1.
        const float offset = std::fmod(value * 90.0f + 1000.0f, 9.0f);
        for (float y = offset + 5.0f; y < bodyH + 5.0f; y += 9.0f)
            g.fillRect(8.0f, (float)(int)y, bodyW - 4.0f, 1.0f);
    }

    const float u = bipolar ? value : 2.0f * value - 1.0f;
    g.setColour(col::red.withAlpha((juce::uint8)0xCC));
    g.fillRoundedRectangle(8.0f, 3.0f + 0.5f * bodyH - 0.42f * u * bodyH, bodyW - 4.0f, 4.0f, 1.5f);
}

} // namespace morvek::ui
