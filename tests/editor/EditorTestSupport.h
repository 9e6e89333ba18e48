#pragma once

// Shared by the editor tests: the GUI runtime (no display needed), rendering a
// component into an image, synthetic mouse events and colour comparisons.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace editortest
{

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The component as it paints itself, over opaque black.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()),
                      juce::jmax(1, component.getHeight()), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    component.paintEntireComponent(g, false);
    return image;
}

inline juce::Colour pixel(const juce::Image& image, float x, float y)
{
    return image.getPixelAt((int)x, (int)y);
}

// The largest difference of the three colour channels.
inline int distance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}

inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, position, now, clicks, false);
}

} // namespace editortest
