/*
 * Tests the StepGrid component through direct mouse calls and rendered pixels, on a LivePatterns
 * of its own in which only pattern 0 is edited. The column geometry is recomputed here from the
 * grid's 700-pixel width: a 46-pixel margin, 16 columns and a 1.5-pixel gap on each side of a
 * cell. The rows are probed at fixed heights: the STEP button near 12, the two bit rows at 34 and
 * 52, and the NOTE bar around its zero line at 75. GridFixture hands the edited and playing
 * indices to the grid through lambdas, so a test can change them and render again.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/StepGrid.h"
#include "editor/Theme.h"

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;

namespace
{
// The panel's grid, 700 x 90: columns 40.875 pixels apart, cells 37.875 wide.
constexpr float pitch = (700.0f - 46.0f) / 16.0f;
// Three pixels of each pitch lie between cells, 1.5 on each side as columnLeft adds.
constexpr float cellWidth = pitch - 3.0f;

float columnLeft(int i)
{
    // Column 0 starts at 47.5; column 15 starts at 46 + 15 × 40.875 + 1.5 = 660.625.
    return 46.0f + (float)i * pitch + 1.5f;
}
float columnCentre(int i)
{
    return columnLeft(i) + cellWidth / 2.0f;
}

struct GridFixture
{
    morvek::LivePatterns patterns;
    int edited = 0;
    int playing = -1;
    // The lambdas read the fixture's fields, so setting edited or playing between renders changes
    // what the grid shows.
    ui::StepGrid grid{&patterns, [this] { return edited; }, [this] { return playing; }};

    GridFixture() { grid.setBounds(22, 456, 700, 90); }

    void press(float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
               int clicks = 1)
    {
        grid.mouseDown(mouseAt(grid, {x, y}, mods, clicks));
    }
    void drag(float x, float y) { grid.mouseDrag(mouseAt(grid, {x, y})); }
    void release(float x, float y) { grid.mouseUp(mouseAt(grid, {x, y})); }
    // Reads pattern 0, the only one these tests edit.
    int flags(int i) const { return patterns.load().patterns[0].flags[(size_t)i]; }
    int note(int i) const { return patterns.load().patterns[0].notes[(size_t)i]; }

    // Presses a NOTE cell at its middle and drags vertically by dy pixels.
    void dragNote(int i, float dy)
    {
        press(columnCentre(i), 75.0f);
        drag(columnCentre(i), 75.0f + dy);
        release(columnCentre(i), 75.0f + dy);
    }
};

// A probe on a STEP button away from its centred number and its highlight.
juce::Colour buttonColour(const juce::Image& image, int i)
{
    // Twelve pixels left of the centre at height 12 misses the number drawn in the middle of the
    // STEP button.
    return pixel(image, columnCentre(i) - 12.0f, 12.0f);
}

bool isRed(juce::Colour c)
{
    return c.getRed() > 120 && c.getGreen() < c.getRed() / 2;
}
bool isAmber(juce::Colour c)
{
    // Amber is told apart from red by green above half the red and blue below the green.
    return c.getRed() > 150 && c.getGreen() > c.getRed() / 2 && c.getBlue() < c.getGreen();
}
bool isGrey(juce::Colour c)
{
    return c.getSaturation() < 0.25f;
}
} // namespace

TEST(StepGrid, ClicksToggleEachRowsBit)
{
    struct Row
    {
        float y;
        int bit;
    };
    for (const auto& row : {Row{12.0f, 1}, Row{34.0f, 2}, Row{52.0f, 4}})
    {
        GridFixture fixture;
        // Step 5 starts with all three bits except the row's own, so a left click must set just
        // that bit (0x7) and a right click clear it again, the note and the neighbours untouched.
        editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.flags[(size_t)5] = 0x7 ^ row.bit; });
        editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)5] = -7; });
        fixture.press(columnCentre(5), row.y);
        EXPECT_EQ(fixture.flags(5), 0x7) << row.y;
        fixture.press(columnCentre(5), row.y, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ(fixture.flags(5), 0x7 ^ row.bit) << row.y;
        EXPECT_EQ(fixture.note(5), -7);
        EXPECT_EQ(fixture.flags(4), 0);
        EXPECT_EQ(fixture.flags(6), 0);
    }
}

TEST(StepGrid, CellEdgesBelongToTheirCells)
{
    GridFixture fixture;
    // The exact left edge of column 0 at y 0, and a point just inside column 15's right edge at
    // 23.99, both land in STEP cells.
    fixture.press(columnLeft(0), 0.0f);
    fixture.press(columnLeft(15) + cellWidth - 0.01f, 23.99f);
    EXPECT_EQ(fixture.flags(0), morvek::StepOn);
    EXPECT_EQ(fixture.flags(15), morvek::StepOn);
}

TEST(StepGrid, PressesOutsideEveryCellDoNothing)
{
    GridFixture fixture;
    editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)3] = 4; });
    // These points fall between rows (24 to 25.9, 42 to 43, 60 to 61.5, 88 to 89.5), on a cell's
    // right edge, just before the next column, or in and left of the margin. Each press is
    // followed by a drag, showing that no note drag starts either.
    const juce::Point<float> misses[] = {
        {columnCentre(3), 24.0f},      {columnCentre(3), 25.9f}, {columnCentre(3), 42.0f},
        {columnCentre(3), 43.0f},      {columnCentre(3), 60.0f}, {columnCentre(3), 61.5f},
        {columnCentre(3), 88.0f},      {columnCentre(3), 89.5f}, {columnLeft(3) + cellWidth, 12.0f},
        {columnLeft(4) - 0.5f, 75.0f}, {47.0f, 12.0f},           {20.0f, 34.0f},
    };
    for (const auto& point : misses)
    {
        fixture.press(point.x, point.y);
        fixture.drag(point.x, point.y - 30.0f);
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fixture.flags(i), 0) << i;
    EXPECT_EQ(fixture.note(3), 4);
}

TEST(StepGrid, NoteDragIsThreePixelsPerSemitone)
{
    struct Row
    {
        int start;
        float dy;
        int expected;
    };
    // Each row holds a start note, a drag and the expected note. Upward counts as positive at 3
    // pixels a semitone, rounded to nearest: -2 gives 1, -1 gives 0, -4.5 gives 2. The result is
    // kept within ±24, so 20 raised by 200 / 3 stops at 24.
    const Row table[] = {
        {0, -3.0f, 1},   {0, -1.0f, 0}, {0, -2.0f, 1},     {0, 1.0f, 0},       {0, 2.0f, -1},
        {0, -30.0f, 10}, {5, 9.0f, 2},  {20, -200.0f, 24}, {-20, 200.0f, -24}, {0, -4.5f, 2},
    };
    for (const auto& row : table)
    {
        GridFixture fixture;
        editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)9] = (int8_t)row.start; });
        fixture.dragNote(9, row.dy);
        EXPECT_EQ(fixture.note(9), row.expected) << row.start << " " << row.dy;
    }
}

TEST(StepGrid, DragStaysOnItsColumnAndEndsOnRelease)
{
    GridFixture fixture;
    // The drag is 6 pixels up, so 2 semitones, and it lands on column 2, where it started,
    // although the pointer ends over column 12. After the release a further drag changes nothing.
    fixture.press(columnCentre(2), 70.0f);
    fixture.drag(columnCentre(12), 64.0f);
    EXPECT_EQ(fixture.note(2), 2);
    EXPECT_EQ(fixture.note(12), 0);
    fixture.release(columnCentre(12), 64.0f);
    fixture.drag(columnCentre(2), 10.0f);
    EXPECT_EQ(fixture.note(2), 2);
}

TEST(StepGrid, RightClickAndDoubleClickClearTheNote)
{
    for (const bool rightClick : {true, false})
    {
        GridFixture fixture;
        editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)7] = 11; });
        // A right press and a double click on the NOTE row each set the note to 0 without starting
        // a drag.
        if (rightClick)
            fixture.press(columnCentre(7), 80.0f, juce::ModifierKeys::rightButtonModifier);
        else
            fixture.press(columnCentre(7), 80.0f, juce::ModifierKeys::leftButtonModifier, 2);
        EXPECT_EQ(fixture.note(7), 0);
        // No drag was started.
        fixture.drag(columnCentre(7), 20.0f);
        EXPECT_EQ(fixture.note(7), 0);
    }
}

TEST(StepGrid, PlayingColumnIsLitOnlyWhileReported)
{
    GridFixture fixture;
    for (int i = 0; i < 16; ++i)
        editPattern(fixture.patterns, 0,
                    [&](morvek::Pattern& e) { e.flags[(size_t)i] = i == 6 ? 0 : morvek::StepOn; });

    // With playing at -1 no column is highlighted: every on step reads red and the off step 6
    // grey.
    fixture.playing = -1;
    auto image = render(fixture.grid);
    for (int i = 0; i < 16; ++i)
    {
        const auto colour = buttonColour(image, i);
        EXPECT_TRUE(i == 6 ? isGrey(colour) : isRed(colour)) << i << " " << colour.toDisplayString(false);
    }

    fixture.playing = 3;
    image = render(fixture.grid);
    EXPECT_TRUE(isAmber(buttonColour(image, 3))) << buttonColour(image, 3).toDisplayString(false);
    EXPECT_TRUE(isRed(buttonColour(image, 2)));
    EXPECT_TRUE(isRed(buttonColour(image, 4)));

    // A step that is off but playing keeps its off button under the highlight.
    fixture.playing = 6;
    const auto off = buttonColour(render(fixture.grid), 6);
    EXPECT_TRUE(isGrey(off));
    fixture.playing = -1;
    // The highlight lightens the grey off button, so the same probe is brighter at playing 6 than
    // at -1.
    EXPECT_GT(off.getBrightness(), buttonColour(render(fixture.grid), 6).getBrightness());
}

TEST(StepGrid, LedsAndNoteBarsShowThePattern)
{
    GridFixture fixture;
    // Step 1 has accent and slide with note 24, step 2 no flags with note -24, and step 3 nothing.
    editPattern(fixture.patterns, 0,
                [&](morvek::Pattern& e) { e.flags[(size_t)1] = morvek::StepAccent | morvek::StepSlide; });
    editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)1] = 24; });
    editPattern(fixture.patterns, 0, [&](morvek::Pattern& e) { e.notes[(size_t)2] = -24; });
    const auto image = render(fixture.grid);
    const float ledX = columnCentre(1) + 2.0f;
    // Step 1's LEDs at 36 and 54 read red and amber, while step 2's at 36 reads grey because its
    // flags are clear.
    EXPECT_TRUE(isRed(pixel(image, ledX, 36.0f)));
    EXPECT_TRUE(isAmber(pixel(image, ledX, 54.0f)));
    EXPECT_TRUE(isGrey(pixel(image, columnCentre(2) + 2.0f, 36.0f)));
    // Full-scale bars: 11 pixels above or below the zero line at 75.
    EXPECT_EQ(pixel(image, columnLeft(1) + 5.0f, 65.0f), ui::col::amber);
    EXPECT_EQ(pixel(image, columnLeft(2) + 5.0f, 85.0f), ui::col::red);
    EXPECT_EQ(pixel(image, columnLeft(3) + 5.0f, 65.0f), juce::Colour(0xFF17181B));
}
