/*
 * Implements the theme's drawing helpers: the overlay frame, the two font factories and the image
 * accessors. Each accessor decodes its embedded picture through juce::ImageCache into a
 * function-local static on its first call, then returns a reference to that same image until exit.
 * paintOverlayFrame builds on them, tiling img::panel() and setting its title in font().
 */
#include "editor/Theme.h"

#include "BinaryData.h"

namespace morvek::ui
{

// Painted in layers: the tiled texture, then a black wash at 0x73 of 255 to darken it, then the
// red outline and ticks, then the title. The ticks sit 10 pixels in from each side at a fixed y of
// 8, and the title box spans x 0 to the area's width at y 1 to 18.
void paintOverlayFrame(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    constexpr float corner = 5.0f;
    // The tiles are anchored at the context's origin, not at the area's corner.
    g.setTiledImageFill(img::panel(), 0, 0, 1.0f);
    g.fillRoundedRectangle(area, corner);
    g.setColour(alpha(juce::Colours::black, 0x73));
    g.fillRoundedRectangle(area, corner);
    g.setColour(alpha(col::red, 0xCC));
    // Inset by 0.6, half the 1.2 stroke, so the whole outline falls inside the area.
    g.drawRoundedRectangle(area.reduced(0.6f), corner, 1.2f);
    g.setColour(col::red);
    g.fillRect(area.getX() + 10.0f, 8.0f, 10.0f, 1.6f);
    g.fillRect(area.getRight() - 20.0f, 8.0f, 10.0f, 1.6f);
    g.setColour(col::cream);
    g.setFont(font(10.5f));
    g.drawText(title, juce::Rectangle<float>(0.0f, 1.0f, area.getWidth(), 17.0f),
               juce::Justification::centred, false);
}

juce::Font font(float height, bool bold)
{
    return juce::Font(height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font mono(float height)
{
    // The style is picked by its name, "Bold".
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), "Bold", height);
}

namespace img
{

const juce::Image& tubesCold()
{
    // A local static is initialised only once, even across threads, so the bytes are decoded on
    // the first call only; if decoding fails, the invalid image is the one that is kept.
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::tubes_cold_jpg, BinaryData::tubes_cold_jpgSize);
    return image;
}

const juce::Image& tubesHot()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::tubes_hot_jpg, BinaryData::tubes_hot_jpgSize);
    return image;
}

const juce::Image& ledRed()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::led_red_png, BinaryData::led_red_pngSize);
    return image;
}

const juce::Image& ledOff()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::led_off_png, BinaryData::led_off_pngSize);
    return image;
}

const juce::Image& ledAmber()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::led_amber_png, BinaryData::led_amber_pngSize);
    return image;
}

const juce::Image& knob()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::knob_png, BinaryData::knob_pngSize);
    return image;
}

const juce::Image& btnOff()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::btn_off_jpg, BinaryData::btn_off_jpgSize);
    return image;
}

const juce::Image& btnRed()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::btn_red_jpg, BinaryData::btn_red_jpgSize);
    return image;
}

const juce::Image& btnAmber()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::btn_amber_jpg, BinaryData::btn_amber_jpgSize);
    return image;
}

const juce::Image& panel()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::panel_jpg, BinaryData::panel_jpgSize);
    return image;
}

const juce::Image& plaque()
{
    static const juce::Image image =
        juce::ImageCache::getFromMemory(BinaryData::plaque_png, BinaryData::plaque_pngSize);
    return image;
}

} // namespace img

} // namespace morvek::ui
