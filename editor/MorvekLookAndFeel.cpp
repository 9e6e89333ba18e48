/*
 * Paints the panel's knobs and LED switches, and sets the colours and fonts of its menus, combo
 * boxes, buttons, bubbles and tooltips. drawRotarySlider packs the slider's state into a Knob and
 * passes it to drawKnob. drawKnob stacks the layers in order: ticks, value arc, drop shadow,
 * rotated body image, highlight and shade, then the pointer, each one covering the one before.
 * Angles are radians clockwise from 12 o'clock, and polar turns them into screen points where y
 * grows downward.
 */
#include "editor/MorvekLookAndFeel.h"

namespace morvek::ui
{

namespace
{
const juce::Colour darkRedBrown{0xFF230B06};

juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    // An angle of 0 gives the point straight above the centre, and π/2 gives the point to its
    // right.
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

void drawTicks(juce::Graphics& g, juce::Point<float> centre, float radius, float start, float end)
{
    // Eleven ticks split the sweep into ten parts. Ticks 0, 5 and 10 (start, middle and end) are
    // major: longer, thicker and orange.
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i % 5 == 0;
        const float angle = start + (float)i * (end - start) / 10.0f;
        const float length = major ? 3.4f : 2.1f;
        g.setColour(major ? col::orange.withAlpha((juce::uint8)0xD9) : col::red.withAlpha((juce::uint8)0xD9));
        // Ticks end 0.6 px inside the radius, so a major tick runs from radius − 4.0 to radius −
        // 0.6.
        g.drawLine({polar(centre, radius - 0.6f - length, angle), polar(centre, radius - 0.6f, angle)},
                   major ? 1.3f : 1.0f);
    }
}

void drawValueArc(juce::Graphics& g, const MorvekLookAndFeel::Knob& knob, juce::Point<float> centre,
                  float radius, float valueAngle)
{
    // A bipolar knob's arc grows from 12 o'clock to either side.
    const float origin =
        knob.bipolar ? knob.startAngle + (knob.endAngle - knob.startAngle) / 2.0f : knob.startAngle;
    juce::Path arc;
    // Passing the smaller angle first lets the arc run between origin and value in either
    // direction; for example, with an origin of 0 and a value of −1.2, the arc covers −1.2 to 0.
    arc.addCentredArc(centre.x, centre.y, radius - 5.2f, radius - 5.2f, 0.0f, juce::jmin(valueAngle, origin),
                      juce::jmax(valueAngle, origin), true);
    g.setColour(col::red.withAlpha((juce::uint8)0x47));
    // A wide, faint red stroke sits under a thin amber line, and the line is fully opaque while
    // hovered.
    g.strokePath(arc, juce::PathStrokeType(4.2f));
    g.setColour(col::amber.withAlpha((juce::uint8)(knob.hovered ? 0xFF : 0xE6)));
    g.strokePath(arc, juce::PathStrokeType(1.7f));
}

void drawShadow(juce::Graphics& g, juce::Rectangle<float> circle)
{
    const auto centre = circle.getCentre().translated(0.6f, 1.4f);
    // A radial gradient from a centre offset by (0.6, 1.4) fades out 3.5 px beyond the knob's
    // radius, with a stop at 0.8; the ellipse is grown by 4 px so the shadow spreads past the
    // edge.
    juce::ColourGradient shadow(juce::Colours::black.withAlpha((juce::uint8)0xBF), centre,
                                juce::Colours::black.withAlpha((juce::uint8)0x00),
                                centre.translated(circle.getWidth() / 2.0f + 3.5f, 0.0f), true);
    shadow.addColour(0.8, juce::Colours::black.withAlpha((juce::uint8)0x99));
    g.setGradientFill(shadow);
    g.fillEllipse(circle.expanded(4.0f).translated(0.6f, 1.4f));
}

void drawBody(juce::Graphics& g, const juce::Image& body, juce::Point<float> centre, float diameter,
              float valueAngle)
{
    if (!body.isValid())
        return;
    const auto w = (float)body.getWidth();
    const auto h = (float)body.getHeight();
    // The image centre is moved to the origin, rotated by the value angle, scaled to the diameter,
    // and then moved to the knob centre. The scale comes from the width alone, so the height
    // scales by the same factor.
    g.drawImageTransformed(body, juce::AffineTransform::translation(-w / 2.0f, -h / 2.0f)
                                     .rotated(valueAngle)
                                     .scaled(diameter / w)
                                     .translated(centre));
}

void drawOverlays(juce::Graphics& g, juce::Rectangle<float> circle, bool hovered)
{
    const float d = circle.getWidth();
    const auto c = circle.getCentre();
    // The saved state lifts the elliptical clip on return, so the pointer drawn afterwards is not
    // clipped.
    juce::Graphics::ScopedSaveState state(g);
    juce::Path clip;
    clip.addEllipse(circle);
    g.reduceClipRegion(clip);

    // A white highlight sits toward the upper left, then a dark shade grows toward the lower
    // right; both are clipped to the knob.
    g.setGradientFill(juce::ColourGradient(
        juce::Colours::white.withAlpha((juce::uint8)(hovered ? 0x4C : 0x38)),
        c.translated(-0.22f * d, -0.26f * d), juce::Colours::white.withAlpha((juce::uint8)0x00),
        c.translated(0.28f * d, -0.26f * d), true));
    g.fillEllipse(circle);
    g.setGradientFill(juce::ColourGradient(
        juce::Colours::black.withAlpha((juce::uint8)0x00), c.translated(0.0f, -0.1f * d),
        juce::Colours::black.withAlpha((juce::uint8)0x47), c.translated(0.5f * d, 0.55f * d), true));
    g.fillEllipse(circle);
}

void drawKnobPointer(juce::Graphics& g, juce::Point<float> centre, float diameter, float valueAngle)
{
    const float d = diameter;
    juce::Path pointer;
    // Before rotation, the pointer runs from 0.36 d to 0.16 d above the centre; for d = 40, that
    // is 2.72 px wide and 8 px long, from y −14.4 to −6.4.
    pointer.addRoundedRectangle(-0.034f * d, -0.36f * d, 0.068f * d, 0.2f * d, 0.03f * d);
    pointer.applyTransform(juce::AffineTransform::rotation(valueAngle).translated(centre));
    g.setColour(juce::Colour(0xFF0D0D0F));
    g.fillPath(pointer);
    g.setColour(juce::Colour(0x59F0DBA6));
    g.strokePath(pointer, juce::PathStrokeType(0.5f));
}
} // namespace

MorvekLookAndFeel::MorvekLookAndFeel()
{
    // These colours apply to any component that uses this look-and-feel, including children that
    // inherit it from the panel.
    setColour(juce::PopupMenu::backgroundColourId, col::panel);
    setColour(juce::PopupMenu::textColourId, col::cream);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, col::red);
    setColour(juce::ComboBox::backgroundColourId, darkRedBrown);
    setColour(juce::ComboBox::textColourId, col::amber);
    setColour(juce::ComboBox::outlineColourId, col::red);
    setColour(juce::ComboBox::arrowColourId, col::amber);
    setColour(juce::TextButton::buttonColourId, col::panelHi);
    setColour(juce::TextButton::textColourOffId, col::cream);
    setColour(juce::BubbleComponent::backgroundColourId, darkRedBrown);
    setColour(juce::BubbleComponent::outlineColourId, col::amber);
    setColour(juce::TooltipWindow::textColourId, col::amber);
}

MorvekLookAndFeel::~MorvekLookAndFeel() = default;

juce::Font MorvekLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return font(11.0f);
}

juce::Font MorvekLookAndFeel::getPopupMenuFont()
{
    return mono(12.0f);
}

juce::Font MorvekLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return mono(11.0f);
}

void MorvekLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool)
{
    const auto r = button.getLocalBounds().toFloat().reduced(0.5f);
    const bool on = button.getToggleState();

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)(on ? 0x8C : 0x73)));
    g.fillRoundedRectangle(r, 4.0f);
    // The outline is orange when on, dim when hovered, and dark grey otherwise.
    g.setColour(on ? col::orange : shouldDrawButtonAsHighlighted ? col::dim : juce::Colour(0xFF3A3D44));
    g.drawRoundedRectangle(r, 4.0f, 1.1f);

    const juce::Point<float> led{r.getX() + 10.0f, r.getCentreY()};
    if (on)
    {
        // The glow's radial gradient reaches 12.8 px, and the filled 25.6 px square's ellipse is
        // exactly that circle.
        g.setGradientFill(juce::ColourGradient(col::red.withAlpha((juce::uint8)0x8C), led,
                                               col::red.withAlpha((juce::uint8)0x00),
                                               led.translated(12.8f, 0.0f), true));
        g.fillEllipse(juce::Rectangle<float>(25.6f, 25.6f).withCentre(led));
    }
    const auto& ledImage = on ? img::ledRed() : img::ledOff();
    // Without a valid image, the LED itself is skipped while the glow and the label still draw.
    if (ledImage.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(ledImage, juce::Rectangle<float>(11.0f, 11.0f).withCentre(led));
    }

    g.setColour(on ? col::cream : col::dim);
    g.setFont(font(r.getHeight() > 20.0f ? 11.0f : 10.0f));
    // The label starts 16 px in, just right of the LED.
    g.drawText(button.getButtonText(),
               juce::Rectangle<float>(r.getX() + 16.0f, r.getY(), r.getWidth() - 18.0f, r.getHeight()),
               juce::Justification::centredLeft, false);
}

void MorvekLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    Knob knob;
    knob.bounds = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(1.0f);
    knob.proportion = sliderPosProportional;
    knob.startAngle = rotaryStartAngle;
    knob.endAngle = rotaryEndAngle;
    // A knob is bipolar only when its range crosses zero, such as −12..12; a range of 0..1 is not.
    knob.bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    knob.hovered = slider.isMouseOverOrDragging();
    drawKnob(g, knob, img::knob());
}

void MorvekLookAndFeel::drawKnob(juce::Graphics& g, const Knob& knob, const juce::Image& body)
{
    const auto b = knob.bounds;
    // The radius comes from the smaller side, so a wide box still gets a round knob.
    const float radius = juce::jmin(b.getWidth(), b.getHeight()) / 2.0f;
    const auto centre = b.getCentre();
    // A proportion of 0.5 gives the angle halfway between start and end.
    const float valueAngle = knob.startAngle + knob.proportion * (knob.endAngle - knob.startAngle);
    // The body leaves 4 px for the ticks and the arc, and takes 92 % of the rest; a 58 px box
    // gives a radius of 29 and a body of (29 − 4) × 2 × 0.92 = 46 px.
    const float diameter = (radius - 4.0f) * 2.0f * 0.92f;
    const auto circle = juce::Rectangle<float>(diameter, diameter).withCentre(centre);

    drawTicks(g, centre, radius, knob.startAngle, knob.endAngle);
    drawValueArc(g, knob, centre, radius, valueAngle);
    drawShadow(g, circle);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    drawBody(g, body, centre, diameter, valueAngle);
    drawOverlays(g, circle, knob.hovered);
    drawKnobPointer(g, centre, diameter, valueAngle);
}

} // namespace morvek::ui
