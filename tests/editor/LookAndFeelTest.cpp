/*
 * Tests the look-and-feel's painting: the rotary knob's value arc for bipolar and unipolar ranges,
 * its hover highlight, drawing without a body image, the embedded images' sizes, the toggle
 * switch's font, rim and LED, and its fonts and colours. The knob tests render a 56-pixel slider,
 * or call drawKnob directly, over black and compare pixels at points computed from the knob's
 * geometry between two renders. They hold only while these constants match what the look-and-feel
 * draws.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/MorvekLookAndFeel.h"

#include <cmath>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
// Angles run clockwise from 12 o'clock: the sweep spans 1.6π from lower left (1.2π) to lower right
// (2.8π), with 2π, its middle, at the top.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float sweepStart = 1.2f * pi;
constexpr float sweepEnd = 2.8f * pi;

// A panel knob, 56 pixels, on the look-and-feel.
struct KnobFixture
{
    // Declared before slider, and the destructor takes the look-and-feel off the slider before
    // either member is destroyed.
    ui::MorvekLookAndFeel lookAndFeel;
    juce::Slider slider{juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox};

    KnobFixture(double minimum, double maximum, double value)
    {
        // true stops the rotary drag at the sweep's ends instead of wrapping round.
        slider.setRotaryParameters(sweepStart, sweepEnd, true);
        slider.setRange(minimum, maximum);
        slider.setValue(value, juce::dontSendNotification);
        slider.setLookAndFeel(&lookAndFeel);
        // 56 pixels square gives the centre (28, 28) and radius 27 that onArc assumes.
        slider.setBounds(0, 0, 56, 56);
    }
    ~KnobFixture() { slider.setLookAndFeel(nullptr); }
};

// Where the value arc of a 56-pixel knob runs: radius R - 5.2 with R = 27,
// just outside the knob's body, at an angle clockwise from 12 o'clock.
juce::Point<float> onArc(float angle)
{
    // 27 - 5.2 + 0.6 = 22.4 pixels from the centre; e.g. angle 2π gives (28, 5.6), straight above.
    const float radius = 27.0f - 5.2f + 0.6f;
    return {28.0f + radius * std::sin(angle), 28.0f - radius * std::cos(angle)};
}

std::vector<float> sweepAngles()
{
    std::vector<float> angles;
    // Fifteen angles 0.1π apart from 1.3π to 2.7π, leaving out the sweep's two ends.
    for (int i = 1; i < 16; ++i)
        angles.push_back(sweepStart + (sweepEnd - sweepStart) * (float)i / 16.0f);
    return angles;
}

juce::Image drawKnob(bool hovered, const juce::Image& body)
{
    // Fills the knob description that drawKnob takes, with no slider; the two renders in the hover
    // test differ only in hovered.
    ui::MorvekLookAndFeel::Knob knob;
    knob.bounds = {1.0f, 1.0f, 54.0f, 54.0f};
    knob.proportion = 0.75f;
    knob.startAngle = sweepStart;
    knob.endAngle = sweepEnd;
    knob.hovered = hovered;
    juce::Image image(juce::Image::ARGB, 56, 56, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    ui::MorvekLookAndFeel::drawKnob(g, knob, body);
    return image;
}
} // namespace

// A bipolar knob at 0 must look along the whole arc like a unipolar knob at its minimum (within 2
// per channel), i.e. no arc.
TEST(LookAndFeel, BipolarKnobAtCentreShowsNoArc)
{
    KnobFixture bipolar(-1.0, 1.0, 0.0);
    KnobFixture unipolarAtMinimum(0.0, 1.0, 0.0);
    const auto centred = render(bipolar.slider);
    const auto empty = render(unipolarAtMinimum.slider);
    for (float angle : sweepAngles())
    {
        const auto p = onArc(angle);
        EXPECT_LE(distance(pixel(centred, p.x, p.y), pixel(empty, p.x, p.y)), 2) << angle;
    }
}

// From -1 the arc runs from 12 o'clock back to the start, so 1.6π on the left must be lit (green
// up by over 30) and 2.4π on the right unchanged.
TEST(LookAndFeel, BipolarKnobArcGrowsFromTwelveOClock)
{
    KnobFixture atMinimum(-1.0, 1.0, -1.0);
    KnobFixture centred(-1.0, 1.0, 0.0);
    const auto lit = render(atMinimum.slider);
    const auto dark = render(centred.slider);
    const auto left = onArc(1.6f * pi);
    const auto right = onArc(2.4f * pi);
    EXPECT_GT(pixel(lit, left.x, left.y).getGreen(), pixel(dark, left.x, left.y).getGreen() + 30);
    EXPECT_LE(distance(pixel(lit, right.x, right.y), pixel(dark, right.x, right.y)), 2);
}

// At its maximum a unipolar knob lights every sampled angle of the sweep.
TEST(LookAndFeel, UnipolarKnobArcCoversTheSweepAtMaximum)
{
    KnobFixture atMaximum(0.0, 1.0, 1.0);
    KnobFixture atMinimum(0.0, 1.0, 0.0);
    const auto full = render(atMaximum.slider);
    const auto empty = render(atMinimum.slider);
    for (float angle : sweepAngles())
    {
        const auto p = onArc(angle);
        // The amber arc lifts green well above the ring, even where the
        // knob's shadow, offset downwards, darkens it most.
        EXPECT_GT(pixel(full, p.x, p.y).getGreen(), pixel(empty, p.x, p.y).getGreen() + 15) << angle;
    }
}

// 1.5π is 9 o'clock on the arc, at (5.6, 28); d = 23 × 2 × 0.92 = 42.32 puts the highlight at
// about (18.7, 17.0), and hover must brighten both.
TEST(LookAndFeel, HoverRaisesArcAndHighlightOnly)
{
    const auto idle = drawKnob(false, ui::img::knob());
    const auto hovered = drawKnob(true, ui::img::knob());
    const auto arc = onArc(1.5f * pi);
    EXPECT_GT(pixel(hovered, arc.x, arc.y).getGreen(), pixel(idle, arc.x, arc.y).getGreen());

    // The highlight's centre lies up and left of the knob's centre.
    const float d = (27.0f - 4.0f) * 2.0f * 0.92f;
    const juce::Point<float> highlight{28.0f - 0.22f * d, 28.0f - 0.26f * d};
    EXPECT_GT(pixel(hovered, highlight.x, highlight.y).getBrightness(),
              pixel(idle, highlight.x, highlight.y).getBrightness());

    // Ticks, shadow and the far side of the knob do not change.
    for (const auto& p :
         {juce::Point<float>{3.0f, 28.0f}, {28.0f + 0.4f * d, 28.0f + 0.4f * d}, {28.0f, 54.0f}})
        EXPECT_EQ(pixel(hovered, p.x, p.y), pixel(idle, p.x, p.y)) << p.toString();
}

// The centre is compared with and without the body image, and the tick at (3, 28) must stay pixel
// for pixel the same.
TEST(LookAndFeel, KnobWithoutBodyImageStillDrawsOverlays)
{
    const auto withBody = drawKnob(false, ui::img::knob());
    const auto withoutBody = drawKnob(false, juce::Image());
    const auto centre = pixel(withoutBody, 28.0f, 28.0f);
    // Without its body the centre shows only the black shadow under the overlays.
    EXPECT_LT(centre.getBrightness(), 0.15f);
    EXPECT_GT(pixel(withBody, 28.0f, 28.0f).getBrightness(), centre.getBrightness() + 0.2f);
    // The ticks are still there.
    EXPECT_EQ(pixel(withoutBody, 3.0f, 28.0f), pixel(withBody, 3.0f, 28.0f));
}

// Each embedded image with its expected width, height and alpha; ASSERT_TRUE ends the test at the
// first image that fails to decode.
TEST(LookAndFeel, ImagesDecodeToTheirSizes)
{
    struct Expected
    {
        const juce::Image& image;
        int width, height;
        bool alpha;
    };
    const Expected table[] = {
        {ui::img::tubesCold(), 588, 262, false}, {ui::img::tubesHot(), 588, 262, false},
        {ui::img::ledRed(), 64, 64, true},       {ui::img::ledOff(), 64, 64, true},
        {ui::img::ledAmber(), 64, 64, true},     {ui::img::knob(), 256, 256, true},
        {ui::img::btnOff(), 96, 96, false},      {ui::img::btnRed(), 96, 96, false},
        {ui::img::btnAmber(), 96, 96, false},    {ui::img::panel(), 512, 512, false},
        {ui::img::plaque(), 560, 224, true},
    };
    for (const auto& row : table)
    {
        ASSERT_TRUE(row.image.isValid());
        EXPECT_EQ(row.image.getWidth(), row.width);
        EXPECT_EQ(row.image.getHeight(), row.height);
        EXPECT_EQ(row.image.hasAlphaChannel(), row.alpha);
    }
    // Decoded once: every call hands out the same image.
    EXPECT_EQ(&ui::img::knob(), &ui::img::knob());
}

TEST(LookAndFeel, UndecodableDataGivesAnInvalidImage)
{
    const char garbage[] = "not a picture";
    // sizeof counts the closing zero, so 14 bytes are passed; undecodable data must give an
    // invalid image, not a crash.
    EXPECT_FALSE(juce::ImageCache::getFromMemory(garbage, (int)sizeof(garbage)).isValid());
}

namespace
{
// A 120-pixel-wide toggle whose height varies; draw calls drawToggleButton directly with the
// button never pressed.
struct SwitchFixture
{
    ui::MorvekLookAndFeel lookAndFeel;
    juce::ToggleButton button{"OVERDRIVE"};

    SwitchFixture(int height, bool on)
    {
        button.setLookAndFeel(&lookAndFeel);
        button.setBounds(0, 0, 120, height);
        button.setToggleState(on, juce::dontSendNotification);
    }
    ~SwitchFixture() { button.setLookAndFeel(nullptr); }

    juce::Image draw(bool highlighted)
    {
        juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        lookAndFeel.drawToggleButton(g, button, highlighted, false);
        return image;
    }
};

// The right end of the switch's text: the last column with a text-coloured pixel.
int textRightEdge(const juce::Image& image, juce::Colour text)
{
    // Scans columns from the right (width - 4) leftwards down to 17 and rows 3 to height - 4, so
    // the first column with a pixel within 60 of text is the text's right end; -1 if none.
    for (int x = image.getWidth() - 4; x > 16; --x)
        for (int y = 3; y < image.getHeight() - 3; ++y)
            if (distance(image.getPixelAt(x, y), text) < 60)
                return x;
    return -1;
}
} // namespace

// At height 20 the text must end nearest where a 10-pixel font ends, and at 22 nearest an 11-pixel
// font.
TEST(LookAndFeel, SwitchFontShrinksAtTwentyPixels)
{
    // The text starts at 16.5; where it ends tells the font that drew it.
    const auto endWith = [](float fontHeight)
    { return 16.5f + ui::font(fontHeight).getStringWidthFloat("OVERDRIVE"); };
    for (const auto& [height, fontHeight, otherHeight] : {std::tuple{20, 10.0f, 11.0f}, {22, 11.0f, 10.0f}})
    {
        SwitchFixture fixture(height, true);
        const auto end = (float)textRightEdge(fixture.draw(false), ui::col::cream);
        EXPECT_LT(std::abs(end - endWith(fontHeight)), std::abs(end - endWith(otherHeight))) << height;
    }
}

TEST(LookAndFeel, SwitchRimShowsStateAndHover)
{
    const auto rimColour = [](bool on, bool highlighted)
    {
        SwitchFixture fixture(22, on);
        // The middle of the top edge: the 1.1-pixel rim over the dark plate.
        return pixel(fixture.draw(highlighted), 60.0f, 0.0f);
    };
    const auto near = [](juce::Colour seen, juce::Colour rim) { return distance(seen, rim) < 0x30; };
    // On, the rim is orange with or without hover; off, it is dim when hovered and 0xFF3A3D44
    // otherwise.
    EXPECT_TRUE(near(rimColour(true, true), ui::col::orange));
    EXPECT_TRUE(near(rimColour(true, false), ui::col::orange));
    EXPECT_TRUE(near(rimColour(false, true), ui::col::dim));
    EXPECT_TRUE(near(rimColour(false, false), juce::Colour(0xFF3A3D44)));
}

TEST(LookAndFeel, SwitchLedLightsWhenOn)
{
    SwitchFixture on(22, true);
    SwitchFixture off(22, false);
    // Pixel (10, 11), the switch's vertical middle at height 22, where the LED sits.
    const auto lit = pixel(on.draw(false), 10.5f, 11.0f);
    const auto dark = pixel(off.draw(false), 10.5f, 11.0f);
    EXPECT_GT(lit.getRed(), 180);
    EXPECT_LT(dark.getRed(), 100);
}

// Button fonts are 11 pixels and bold, combo boxes use the default monospaced font at 11, popup
// menus 12, and three colour IDs map to fixed colours.
TEST(LookAndFeel, FontsAndColours)
{
    ui::MorvekLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox box;
    EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(button, 40).getHeight(), 11.0f);
    EXPECT_TRUE(lookAndFeel.getTextButtonFont(button, 40).isBold());
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 11.0f);
    EXPECT_EQ(lookAndFeel.getComboBoxFont(box).getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
    EXPECT_EQ(lookAndFeel.findColour(juce::ComboBox::backgroundColourId), juce::Colour(0xFF230B06));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId), ui::col::red);
    EXPECT_EQ(lookAndFeel.findColour(juce::TooltipWindow::textColourId), ui::col::amber);
}
