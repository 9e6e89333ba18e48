#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvek::ui
{

// The editor's visual vocabulary: the palette, the two fonts and the embedded
// images. Message thread only.

namespace col
{
inline const juce::Colour bg{0xFF121316};
inline const juce::Colour panel{0xFF1A1C20};
inline const juce::Colour panelHi{0xFF23262B};
inline const juce::Colour red{0xFFD94326};
inline const juce::Colour orange{0xFFE88C30};
inline const juce::Colour amber{0xFFFF9D42};
inline const juce::Colour cream{0xFFEAE6DF};
inline const juce::Colour dim{0xFF8D8A84};
} // namespace col

// `colour` at opacity a (0..255).
inline juce::Colour alpha(juce::Colour colour, int a)
{
    return colour.withAlpha((juce::uint8)a);
}

// The frame of a view opened over the panel (the browser, the generator): the
// panel's texture darkened, a red outline and ticks, the title centred on top.
void paintOverlayFrame(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

// The platform's default sans-serif typeface, bold unless asked otherwise.
juce::Font font(float height, bool bold = true);

// The platform's default monospaced typeface in its bold style.
juce::Font mono(float height);

// The eleven embedded pictures, each decoded on first use and kept until exit.
// A picture that fails to decode is an invalid image; callers skip it.
namespace img
{
const juce::Image& tubesCold();
const juce::Image& tubesHot();
const juce::Image& ledRed();
const juce::Image& ledOff();
const juce::Image& ledAmber();
const juce::Image& knob();
const juce::Image& btnOff();
const juce::Image& btnRed();
const juce::Image& btnAmber();
const juce::Image& panel();
const juce::Image& plaque();
} // namespace img

} // namespace morvek::ui
