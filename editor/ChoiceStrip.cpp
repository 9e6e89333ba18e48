/*
 * Draws a parameter's choices as equal segments along a row or column and lets a click pick one. A
 * ParameterAttachment carries the value both ways. A click sets it as a whole gesture, and every
 * value that arrives, from a click or from elsewhere, is rounded into the selected index,
 * repainted and passed to selectionChanged(). Each segment shows a text label or, for the wave
 * kinds, an icon drawn from the choice's index.
 */
#include "editor/ChoiceStrip.h"

#include "engine/SynthParams.h"

#include <cmath>

namespace morvek::ui
{

namespace
{
const juce::Colour selectedFill{0xFF3A1A12};
const juce::Colour outline{0xFF34373D};

enum class Shape
{
    Saw,
    Square,
    Triangle,
    Sine,
    SampleAndHold
};

// Any waveform besides saw, square and triangle is drawn as a sine.
Shape waveShape(Waveform wave)
{
    switch (wave)
    {
        case Waveform::Saw:
            return Shape::Saw;
        case Waveform::Square:
            return Shape::Square;
        case Waveform::Triangle:
            return Shape::Triangle;
        default:
            return Shape::Sine;
    }
}

// Any LFO shape besides the four named ones is drawn as a staircase.
Shape lfoShape(LfoShape shape)
{
    switch (shape)
    {
        case LfoShape::Sine:
            return Shape::Sine;
        case LfoShape::Triangle:
            return Shape::Triangle;
        case LfoShape::Saw:
            return Shape::Saw;
        case LfoShape::Square:
            return Shape::Square;
        default:
            return Shape::SampleAndHold;
    }
}

// The choice index is cast straight to the enum, so segment order follows the enum's value order.
Shape shapeOf(ChoiceStrip::Kind kind, int index)
{
    if (kind == ChoiceStrip::Kind::OscWave)
        return waveShape(static_cast<Waveform>(index));
    return lfoShape(static_cast<LfoShape>(index));
}

juce::Path staircase(juce::Rectangle<float> box)
{
    // Five held levels, as fractions of the height up from the bottom, each held for a fifth of
    // the width, with a vertical jump between them.
    static constexpr float levels[] = {0.2f, 0.8f, 0.45f, 0.95f, 0.3f};
    const float w = box.getWidth();
    const float h = box.getHeight();
    juce::Path path;
    path.startNewSubPath(box.getX(), box.getBottom() - levels[0] * h);
    for (int k = 0; k < 5; ++k)
    {
        const float y = box.getBottom() - levels[k] * h;
        if (k > 0)
            path.lineTo(box.getX() + w * (float)k / 5.0f, y);
        path.lineTo(box.getX() + w * (float)(k + 1) / 5.0f, y);
    }
    return path;
}

juce::Path sine(juce::Rectangle<float> box)
{
    const float middle = box.getY() + box.getHeight() / 2.0f;
    juce::Path path;
    // Seventeen points span one full period, starting and ending at the middle and reaching the
    // top at k = 4.
    for (int k = 0; k <= 16; ++k)
    {
        const juce::Point<float> point{
            box.getX() + box.getWidth() * (float)k / 16.0f,
            middle - box.getHeight() / 2.0f * std::sin(juce::MathConstants<float>::twoPi * (float)k / 16.0f)};
        if (k == 0)
            path.startNewSubPath(point);
        else
            path.lineTo(point);
    }
    return path;
}

juce::Path polyline(std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    path.startNewSubPath(*points.begin());
    for (auto point = points.begin() + 1; point != points.end(); ++point)
        path.lineTo(*point);
    return path;
}

juce::Path icon(Shape shape, juce::Rectangle<float> box)
{
    const float l = box.getX(), r = box.getRight(), t = box.getY(), b = box.getBottom();
    const float w = box.getWidth();
    switch (shape)
    {
        case Shape::Saw:
            // Two saw teeth: a rise to the top at half width, a drop, then a second rise.
            return polyline({{l, b}, {l + w / 2, t}, {l + w / 2, b}, {r, t}});
        case Shape::Square:
            return polyline({{l, b}, {l, t}, {l + w / 2, t}, {l + w / 2, b}, {r, b}, {r, t}});
        case Shape::Triangle:
            return polyline({{l, b}, {l + w / 4, t}, {l + 3 * w / 4, b}, {r, t}});
        case Shape::Sine:
            return sine(box);
        default:
            return staircase(box);
    }
}
} // namespace

ChoiceStrip::ChoiceStrip(juce::RangedAudioParameter& parameter, Kind kindToShow, bool isVertical,
                         juce::StringArray labelsToShow)
    : kind(kindToShow), vertical(isVertical), labels(std::move(labelsToShow)),
      attachment(parameter,
                 [this](float value)
                 {
                     // Rounds to the nearest choice: 1.6 selects segment 2.
                     selected = (int)(value + 0.5f);
                     repaint();
                     selectionChanged();
                 })
{
    // One segment per step the parameter reports, counted before the initial update sets selected
    // from the parameter's current value.
    numItems = parameter.getNumSteps();
    attachment.sendInitialUpdate();
}

juce::Rectangle<float> ChoiceStrip::slice(int index) const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto n = (float)numItems;
    // Equal slices along one axis: a width of 120 with 4 choices puts slice 2 at x 60, 30 wide.
    return vertical ? juce::Rectangle<float>(0.0f, (float)index * h / n, w, h / n)
                    : juce::Rectangle<float>((float)index * w / n, 0.0f, w / n, h);
}

int ChoiceStrip::segmentAt(juce::Point<float> point) const
{
    for (int i = 0; i < numItems; ++i)
    {
        const auto s = slice(i);
        // Half-open on both axes, so in that strip a point at x 30 falls in slice 1, not slice 0.
        if (s.getX() <= point.x && point.x < s.getRight() && s.getY() <= point.y && point.y < s.getBottom())
            return i;
    }
    return -1;
}

void ChoiceStrip::mouseDown(const juce::MouseEvent& event)
{
    const int segment = segmentAt(event.position);
    // The click changes only the parameter; the lit segment follows when the attachment's callback
    // reports the value back.
    if (segment >= 0)
        attachment.setValueAsCompleteGesture((float)segment);
}

void ChoiceStrip::paint(juce::Graphics& g)
{
    for (int i = 0; i < numItems; ++i)
    {
        const auto inner = slice(i).reduced(1.0f);
        const bool lit = i == selected;
        g.setColour(lit ? selectedFill : col::panel);
        g.fillRoundedRectangle(inner, 3.0f);
        g.setColour(lit ? col::orange : outline);
        g.drawRoundedRectangle(inner, 3.0f, 1.0f);
        g.setColour(lit ? col::amber : col::dim);
        paintGlyph(g, i, inner);
    }
}

void ChoiceStrip::paintGlyph(juce::Graphics& g, int index, juce::Rectangle<float> inner) const
{
    if (kind == Kind::Text)
    {
        // Segments under 16 pixels tall get the smaller font; a choice with no label shows its
        // index.
        g.setFont(font(inner.getHeight() < 16.0f ? 9.5f : 10.5f));
        g.drawText(index < labels.size() ? labels[index] : juce::String(index), inner,
                   juce::Justification::centred, false);
        return;
    }
    // Icons are inset 4 pixels sideways and 3 up and down so the strokes keep clear of the
    // outline.
    const auto box = inner.reduced(4.0f, 3.0f);
    g.strokePath(icon(shapeOf(kind, index), box), juce::PathStrokeType(1.5f));
}

} // namespace morvek::ui
