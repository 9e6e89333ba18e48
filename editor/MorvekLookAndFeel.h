#pragma once

#include "editor/Theme.h"

namespace morvek::ui
{

// The look of every knob, LED switch, menu, combo box, text button, value
// bubble and tooltip of the panel. The panel owns one and installs it on
// itself so that its children inherit it. Message thread only.
class MorvekLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // What one knob drawing depends on, taken from the slider by
    // drawRotarySlider; angles in radians clockwise from 12 o'clock.
    struct Knob
    {
        juce::Rectangle<float> bounds;
        float proportion = 0.0f;
        float startAngle = 0.0f;
        float endAngle = 0.0f;
        bool bipolar = false;
        bool hovered = false;
    };

    MorvekLookAndFeel();
    ~MorvekLookAndFeel() override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Ticks, value arc, shadow, body (skipped when invalid), highlight, shade
    // and pointer of one knob.
    static void drawKnob(juce::Graphics& g, const Knob& knob, const juce::Image& body);
};

} // namespace morvek::ui
