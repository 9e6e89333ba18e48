/*
 * Tests for the strip that sets a choice parameter by segments: which segment a point falls in for
 * horizontal and vertical strips, a click setting the value inside one host gesture, the lit
 * segment following the parameter, and how labels and the parameter's step count decide what is
 * drawn. Each test takes a parameter from a fresh processor's state, builds a strip on it, sets
 * its bounds and then asks segmentAt, sends a synthetic mouse-down through mouseAt, or renders the
 * strip over black and compares pixels.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/ChoiceStrip.h"
#include "processor/PluginProcessor.h"

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
// Counts the host gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // parameterGestureChanged adds to begun when a gesture starts and to ended when it ends, so
    // one click in one gesture leaves both at 1.
    int begun = 0, ended = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }
};

// The arp_mode strip with seven text labels on a 262 by 20 strip, so each segment is 262 / 7 ≈
// 37.43 pixels wide.
struct ArpModeStrip
{
    MorvekOneAudioProcessor processor;
    // Bound to the processor's parameter, so processor must stay declared first: members are built
    // in order, and parameter and strip need it to exist already.
    juce::RangedAudioParameter& parameter = *processor.apvts.getParameter("arp_mode");
    ui::ChoiceStrip strip{
        parameter, ui::ChoiceStrip::Kind::Text, false, {"UP", "DOWN", "U/D", "D/U", "RND", "PLAY", "CHORD"}};

    // The position within a parent does not matter here: segmentAt and click take points local to
    // the strip, from 0 to 262 across and 0 to 20 down.
    ArpModeStrip() { strip.setBounds(22, 370, 262, 20); }
    // The parameter's 0..1 value turned back into its choice index, e.g. 2.0 for the third mode.
    float value() const { return parameter.convertFrom0to1(parameter.getValue()); }
    // Only a mouse-down reaches the strip; no mouse-up follows, so setting the value must not wait
    // for a release.
    void click(float x, float y) { strip.mouseDown(mouseAt(strip, {x, y})); }
};

// The fill of a segment, left of its centred text.
juce::Colour fillOf(const juce::Image& image, float left, float top, float height)
{
    // Samples 3.5 pixels in from the segment's left edge at half its height, left of the centred
    // text; e.g. left 75.86, top 1, height 18 reads pixel (79, 10).
    return pixel(image, left + 3.5f, top + height / 2.0f);
}

// Compared with EXPECT_EQ, so the lit segment's fill must be exactly this colour.
const juce::Colour selectedFill{0xFF3A1A12};

// Counts the pixels of area (right and bottom edges excluded) whose largest channel difference
// from colour is under 0x30.
int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += distance(image.getPixelAt(x, y), colour) < 0x30 ? 1 : 0;
    return count;
}
} // namespace

// boundary(i) is i * 262 / 7, e.g. boundary(1) ≈ 37.43: a point on a boundary goes to the segment
// on its right, while x = 262, y = 20 and negative x lie outside and give -1.
TEST(ChoiceStrip, BoundariesBelongToTheLaterSegment)
{
    ArpModeStrip fixture;
    const auto boundary = [](int i) { return (float)i * 262.0f / 7.0f; };
    EXPECT_EQ(fixture.strip.segmentAt({0.0f, 0.0f}), 0);
    EXPECT_EQ(fixture.strip.segmentAt({boundary(1) - 0.01f, 10.0f}), 0);
    EXPECT_EQ(fixture.strip.segmentAt({boundary(1), 10.0f}), 1);
    EXPECT_EQ(fixture.strip.segmentAt({boundary(3), 19.9f}), 3);
    EXPECT_EQ(fixture.strip.segmentAt({261.99f, 10.0f}), 6);
    EXPECT_EQ(fixture.strip.segmentAt({262.0f, 10.0f}), -1);
    EXPECT_EQ(fixture.strip.segmentAt({10.0f, 20.0f}), -1);
    EXPECT_EQ(fixture.strip.segmentAt({-0.5f, 10.0f}), -1);
}

// 80 pixels split over four segments gives 20 each, so y = 19.9 is still segment 0 and y = 20
// starts segment 1.
TEST(ChoiceStrip, VerticalSegmentsStackDownwards)
{
    MorvekOneAudioProcessor processor;
    ui::ChoiceStrip strip(*processor.apvts.getParameter("filter_mode"), ui::ChoiceStrip::Kind::Text, true,
                          {"LP24", "LP12", "BP", "HP"});
    strip.setBounds(0, 0, 48, 80);
    EXPECT_EQ(strip.segmentAt({24.0f, 19.9f}), 0);
    EXPECT_EQ(strip.segmentAt({24.0f, 20.0f}), 1);
    EXPECT_EQ(strip.segmentAt({47.0f, 79.0f}), 3);
}

// The click lands exactly on boundary(2) ≈ 74.86, which by the boundary rule is segment 2, so the
// value becomes 2 in one begin and one end of a gesture.
TEST(ChoiceStrip, ClickSetsTheParameterInOneGesture)
{
    ArpModeStrip fixture;
    GestureCounter gestures;
    fixture.parameter.addListener(&gestures);
    fixture.click(2.0f * 262.0f / 7.0f, 10.0f);
    fixture.parameter.removeListener(&gestures);

    EXPECT_FLOAT_EQ(fixture.value(), 2.0f);
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 1);
    const auto image = render(fixture.strip);
    EXPECT_EQ(fillOf(image, 2.0f * 262.0f / 7.0f + 1.0f, 1.0f, 18.0f), selectedFill);
}

// y = 25 is below the strip's 20-pixel height, so the point is in no segment and the value stays.
TEST(ChoiceStrip, ClickOutsideEverySegmentDoesNothing)
{
    ArpModeStrip fixture;
    const float before = fixture.value();
    fixture.click(100.0f, 25.0f);
    EXPECT_FLOAT_EQ(fixture.value(), before);
}

// The value is set through the parameter, not the strip, and the render must then light segment 5
// and no other.
TEST(ChoiceStrip, ParameterChangeElsewhereMovesTheLitSegment)
{
    ArpModeStrip fixture;
    const float width = 262.0f / 7.0f;
    fixture.parameter.setValueNotifyingHost(fixture.parameter.convertTo0to1(5.0f));
    const auto image = render(fixture.strip);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(fillOf(image, (float)i * width + 1.0f, 1.0f, 18.0f) == selectedFill, i == 5) << i;
}

// Labels "3" to "6" render the same as giving no label for those segments, so missing labels are
// drawn as their index numbers; the full names draw differently.
TEST(ChoiceStrip, ShowsIndexNumbersWhereLabelsRunOut)
{
    MorvekOneAudioProcessor processor;
    auto& parameter = *processor.apvts.getParameter("arp_mode");
    ui::ChoiceStrip shortLabels(parameter, ui::ChoiceStrip::Kind::Text, false, {"UP", "DOWN", "U/D"});
    ui::ChoiceStrip numbered(parameter, ui::ChoiceStrip::Kind::Text, false,
                             {"UP", "DOWN", "U/D", "3", "4", "5", "6"});
    ui::ChoiceStrip spelled(parameter, ui::ChoiceStrip::Kind::Text, false,
                            {"UP", "DOWN", "U/D", "D/U", "RND", "PLAY", "CHORD"});
    for (auto* strip : {&shortLabels, &numbered, &spelled})
        strip->setBounds(0, 0, 262, 20);
    EXPECT_TRUE(sameImage(render(shortLabels), render(numbered)));
    EXPECT_FALSE(sameImage(render(shortLabels), render(spelled)));
}

// filter_mode has four steps, so labels X and Y change nothing in the drawing and the bottom pixel
// row is still segment 3.
TEST(ChoiceStrip, DrawsOnlyAsManySegmentsAsTheParameterHasSteps)
{
    MorvekOneAudioProcessor processor;
    auto& parameter = *processor.apvts.getParameter("filter_mode");
    ui::ChoiceStrip extraLabels(parameter, ui::ChoiceStrip::Kind::Text, true,
                                {"LP24", "LP12", "BP", "HP", "X", "Y"});
    ui::ChoiceStrip exact(parameter, ui::ChoiceStrip::Kind::Text, true, {"LP24", "LP12", "BP", "HP"});
    extraLabels.setBounds(0, 0, 48, 80);
    exact.setBounds(0, 0, 48, 80);
    EXPECT_TRUE(sameImage(render(extraLabels), render(exact)));
    EXPECT_EQ(extraLabels.segmentAt({24.0f, 79.0f}), 3);
}

// At 125 pixels the five shapes get 25-pixel slices; the selected sine icon must have amber and no
// dim pixels, and the unselected square in segment 3 (x 75 to 100) the reverse.
TEST(ChoiceStrip, IconsAreStrokedInTheGlyphColour)
{
    MorvekOneAudioProcessor processor;
    auto& parameter = *processor.apvts.getParameter("lfo1_shape");
    parameter.setValueNotifyingHost(parameter.convertTo0to1(0.0f));
    ui::ChoiceStrip strip(parameter, ui::ChoiceStrip::Kind::LfoShape, false, {});
    strip.setBounds(0, 0, 125, 20);
    const auto image = render(strip);
    // Segment 0 (selected, SIN) and segment 3 (SQR) of the five 25-pixel slices.
    const juce::Rectangle<int> sine{5, 4, 15, 12}, square{80, 4, 15, 12};
    EXPECT_GT(countNear(image, sine, ui::col::amber), 5);
    EXPECT_EQ(countNear(image, sine, ui::col::dim), 0);
    EXPECT_GT(countNear(image, square, ui::col::dim), 5);
    EXPECT_EQ(countNear(image, square, ui::col::amber), 0);
}
