/*
 * Checks that a wheel maps the vertical pointer position over its whole height to a value,
 * clamping outside it. A bipolar wheel runs from 1 at the top to -1 at the bottom, and a unipolar
 * one from 1 down to 0. Each change is reported through the callback given at construction.
 * Horizontal drag movement is ignored. On release a bipolar wheel springs back to 0 and reports
 * that, while a unipolar one keeps its value. The drawn marker follows the value, and a narrow
 * wheel draws no ridges.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/Wheel.h"

#include <vector>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
// Pairs a wheel with every value its callback reported. Its size is 34 by 146, so y runs from 0 to
// 146 and x 17 is the middle column.
struct WheelFixture
{
    std::vector<float> reported;
    ui::Wheel wheel;

    // The callback captures this, so the fixture must stay where it was built. A copied or moved
    // fixture would leave the lambda writing into the old one's vector.
    explicit WheelFixture(bool bipolar) : wheel(bipolar, [this](float v) { reported.push_back(v); })
    {
        wheel.setBounds(0, 0, 34, 146);
    }
    void press(float y) { wheel.mouseDown(mouseAt(wheel, {17.0f, y})); }
    void drag(float y) { wheel.mouseDrag(mouseAt(wheel, {17.0f, y})); }
    void release(float y) { wheel.mouseUp(mouseAt(wheel, {17.0f, y})); }
};

// The row of the marker's centre: the red bar that rides on the wheel.
float markerRow(const juce::Image& image)
{
    // Scans column 17 from the top for the first pixel close to the marker's red. Adding 1.5 turns
    // that top row into the marker's centre, and -1 means no marker was found.
    for (int y = 0; y < image.getHeight(); ++y)
        if (distance(image.getPixelAt(17, y), juce::Colour(0xFFB33B24)) < 0x30)
            return (float)y + 1.5f;
    return -1.0f;
}
} // namespace

TEST(Wheel, MapsTheWholeHeightAndClamps)
{
    struct Row
    {
        bool bipolar;
        float y, expected;
    };
    // The bipolar value is 1 - 2y/146: for example y 36.5 gives 1 - 0.5 = 0.5. The unipolar value
    // is 1 - y/146: y 109.5 gives 0.25. Rows at -40 and 400 show the clamping.
    const Row table[] = {
        {true, 0.0f, 1.0f},    {true, 73.0f, 0.0f},   {true, 146.0f, -1.0f}, {true, 36.5f, 0.5f},
        {true, -40.0f, 1.0f},  {true, 400.0f, -1.0f}, {false, 0.0f, 1.0f},   {false, 73.0f, 0.5f},
        {false, 146.0f, 0.0f}, {false, -40.0f, 1.0f}, {false, 400.0f, 0.0f}, {false, 109.5f, 0.25f},
    };
    for (const auto& row : table)
    {
        WheelFixture fixture(row.bipolar);
        fixture.press(row.y);
        EXPECT_FLOAT_EQ(fixture.wheel.getValue(), row.expected) << row.y;
        ASSERT_EQ(fixture.reported.size(), 1u);
        EXPECT_FLOAT_EQ(fixture.reported.back(), row.expected);
    }
}

TEST(Wheel, DragFollowsAndHorizontalMovementIsIgnored)
{
    WheelFixture fixture(true);
    fixture.press(73.0f);
    // The pointer goes far left and above the top. The x position is ignored and the y position
    // clamps, so the value is 1.
    fixture.wheel.mouseDrag(mouseAt(fixture.wheel, {-300.0f, -20.0f}));
    EXPECT_FLOAT_EQ(fixture.wheel.getValue(), 1.0f);
    fixture.drag(200.0f);
    EXPECT_FLOAT_EQ(fixture.wheel.getValue(), -1.0f);
    // One report for the press and one for each of the two drags.
    EXPECT_EQ(fixture.reported.size(), 3u);
}

TEST(Wheel, PitchWheelSpringsBackAndReportsIt)
{
    WheelFixture fixture(true);
    fixture.press(10.0f);
    fixture.release(10.0f);
    EXPECT_FLOAT_EQ(fixture.wheel.getValue(), 0.0f);
    // The press reported its value, and the release added a second report of 0.
    ASSERT_EQ(fixture.reported.size(), 2u);
    EXPECT_FLOAT_EQ(fixture.reported.back(), 0.0f);
}

TEST(Wheel, ModulationWheelStaysWhereItIsLeft)
{
    WheelFixture fixture(false);
    fixture.press(73.0f);
    fixture.release(73.0f);
    EXPECT_FLOAT_EQ(fixture.wheel.getValue(), 0.5f);
    // Only the press reported, because a release that keeps the value reports nothing.
    EXPECT_EQ(fixture.reported.size(), 1u);
}

TEST(Wheel, MarkerRidesWithTheValue)
{
    // h' = 146 - 4 - 6 = 136: at rest the marker's centre is at 3 + 68 + 2;
    // a full throw moves it 42 % of h' upwards.
    WheelFixture fixture(true);
    EXPECT_NEAR(markerRow(render(fixture.wheel)), 73.0f, 1.0f);
    fixture.press(0.0f);
    // At the top the value is 1, so the centre moves from 73 to 73 - 57.12 = 15.88.
    EXPECT_NEAR(markerRow(render(fixture.wheel)), 73.0f - 0.42f * 136.0f, 1.0f);
}

TEST(Wheel, NarrowWheelDrawsNoRidges)
{
    WheelFixture wide(true);
    WheelFixture narrow(true);
    narrow.wheel.setBounds(0, 0, 16, 146);
    // Counts how many rows between 8 and 59 in one column are within 4 of the dark ridge colour.
    const auto ridgeRows = [](const juce::Image& image, int x)
    {
        int rows = 0;
        for (int y = 8; y < 60; ++y)
            rows += distance(image.getPixelAt(x, y), juce::Colour(0xFF0B0C0E)) < 4 ? 1 : 0;
        return rows;
    };
    EXPECT_GT(ridgeRows(render(wide.wheel), 9), 3);
    // Each wheel is sampled at the same relative column: 9 of 34 and 8 of 16.
    EXPECT_EQ(ridgeRows(render(narrow.wheel), 8), 0);
}
