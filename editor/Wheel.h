#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvek::ui
{

// A vertical performance wheel. A bipolar wheel gives -1 .. 1 and springs back
// to 0 on release (pitch); a unipolar one gives 0 .. 1 and stays where it is
// left (modulation). Every new value goes to onChange. Message thread only.
class Wheel : public juce::Component
{
public:
    Wheel(bool bipolar, std::function<void(float)> onChange);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    float getValue() const noexcept { return value; }

    std::function<void(float)> onChange;

private:
    void moveTo(float y);
    void setValue(float newValue);

    bool bipolar;
    float value = 0.0f;
};

} // namespace morvek::ui
