/*
 * Draws and edits the step columns of the pattern that editedPattern picks, loading a fresh
 * snapshot from the shared LivePatterns for painting and writing each change through editPattern.
 * A 33 ms timer compares each column's state, the seed and the record cursor with what was last
 * shown, and repaints only the union of the changed areas. The mouse maps a point to a row and
 * column through fixed row spans and the column pitch; a press names the edit and calls
 * onEditBegin, a note drag writes on every move, and the release calls onEditEnd with that name.
 * The options mode swaps the accent, slide and note rows for chance, condition and ratchet and
 * adds a seed cell. A single MIDI file dropped on the grid goes to onMidiFileDropped.
 */
#include "editor/StepGrid.h"

#include "editor/Theme.h"
#include "processor/MidiPatternImport.h"

#include <cmath>

namespace morvek::ui
{

namespace
{
// Left strip for the row labels; the columns share the remaining width.
constexpr float labelWidth = 46.0f;
// Note offsets set by a drag are clamped to -24 to +24 semitones.
constexpr int noteRange = 24;
constexpr float pixelsPerSemitone = 3.0f;

// rowSpans is indexed by Row, so StepRow to NoteRow must run 0 to 3 for cellAt's loop.
struct RowSpan
{
    float top, bottom;
};
// Rows by y, top included and bottom excluded; the 2-pixel gaps belong to none.
constexpr RowSpan rowSpans[] = {{0.0f, 24.0f}, {26.0f, 42.0f}, {44.0f, 60.0f}, {62.0f, 88.0f}};

// Beside the STEP row in the options mode: the seed, which a click renews.
const juce::Rectangle<float> seedArea{0.0f, 0.0f, 42.0f, 24.0f};

juce::String seedText(uint32_t seed)
{
    // Cast to int64 first so a seed above 0x7FFFFFFF prints as its unsigned value, in eight
    // upper-case hex digits.
    return juce::String::toHexString((juce::int64)seed).paddedLeft('0', 8).toUpperCase();
}

// A seed other than the one shown and other than 0, which no pattern stores.
uint32_t newSeed(uint32_t old)
{
    // Redraws until the value passes both tests.
    for (;;)
    {
        const auto seed = (uint32_t)juce::Random::getSystemRandom().nextInt();
        if (seed != 0 && seed != old)
            return seed;
    }
}

void drawStretched(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    // An invalid image is skipped, leaving only the shapes drawn around it.
    if (image.isValid())
        g.drawImage(image, area);
}
} // namespace

StepGrid::StepGrid(LivePatterns* patternsToEdit, std::function<int()> edit, std::function<int()> playing)
    : patterns(patternsToEdit), editedPattern(std::move(edit)), playingStep(std::move(playing))
{
    // Polls about 30 times a second for the playing step, pattern changes and the record cursor.
    startTimer(33);
}

Pattern StepGrid::edited() const
{
    // Each call loads the whole set, so advance and paint take one copy and read every field from
    // it.
    return patterns->load().patterns[(size_t)editedIndex()];
}

int StepGrid::editedIndex() const
{
    // Without an editedPattern function the grid edits pattern 0; its result is clamped into the
    // set's range.
    return editedPattern ? juce::jlimit(0, PatternSet::numPatterns - 1, editedPattern()) : 0;
}

void StepGrid::edit(const std::function<void(Pattern&)>& change)
{
    editPattern(*patterns, editedIndex(), change);
}

void StepGrid::timerCallback()
{
    const auto changed = advance();
    if (!changed.isEmpty())
        repaint(changed);
}

void StepGrid::setOptionsMode(bool showOptions)
{
    // Repaints only on a real change of mode.
    if (showOptions == showingOptions)
        return;
    showingOptions = showOptions;
    repaint();
}

juce::Rectangle<int> StepGrid::advance()
{
    // -1 when no playing function is set, which matches no column.
    const int playing = playingStep ? playingStep() : -1;
    juce::Rectangle<int> changed;
    const Pattern steps = edited();
    for (int i = 0; i < Pattern::numSteps; ++i)
    {
        const auto now = columnState(steps, i, playing);
        // The whole column state is compared, so a change to flags, note, options or the playhead
        // repaints that column's area.
        if (now != shown[i])
            changed = changed.getUnion(columnArea(i));
        shown[i] = now;
    }
    // The seed cell is repainted only in the options mode, but shownSeed is updated in both modes.
    if (steps.seed != shownSeed && showingOptions)
        changed = changed.getUnion(seedArea.getSmallestIntegerContainer());
    shownSeed = steps.seed;
    return changed.getUnion(cursorChange());
}

juce::Rectangle<int> StepGrid::cursorChange()
{
    const int cursor = recordCursor ? recordCursor() : -1;
    juce::Rectangle<int> changed;
    if (cursor == shownCursor)
        return changed;
    // Repaints both the column the cursor left and the one it reached, skipping values out of
    // range: moving from -1 to 3 repaints only column 3's area.
    for (const int column : {shownCursor, cursor})
        if (column >= 0 && column < Pattern::numSteps)
            changed = changed.getUnion(columnArea(column));
    shownCursor = cursor;
    return changed;
}

void StepGrid::paintRecordCursor(juce::Graphics& g) const
{
    // The drop outline is drawn here too, so it lies above every cell.
    if (dropHover)
    {
        g.setColour(col::amber);
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
    }
    if (shownCursor < 0 || shownCursor >= Pattern::numSteps)
        return;
    g.setColour(col::red);
    g.drawRoundedRectangle(
        juce::Rectangle<float>(columnX(shownCursor) - 1.5f, 0.5f, pitch(), (float)getHeight() - 1.0f), 3.0f,
        1.5f);
}

bool StepGrid::isInterestedInFileDrag(const juce::StringArray& files)
{
    // Only a single file whose name passes isMidiFileName, and only while a handler is set.
    return onMidiFileDropped && files.size() == 1 && isMidiFileName(files[0]);
}

void StepGrid::fileDragEnter(const juce::StringArray&, int, int)
{
    dropHover = true;
    repaint();
}

void StepGrid::fileDragExit(const juce::StringArray&)
{
    dropHover = false;
    repaint();
}

void StepGrid::filesDropped(const juce::StringArray& files, int, int)
{
    dropHover = false;
    repaint();
    // Checked again, so a drop of other files just clears the outline.
    if (isInterestedInFileDrag(files))
        onMidiFileDropped(juce::File(files[0]));
}

StepGrid::ColumnState StepGrid::columnState(const Pattern& steps, int column, int playing)
{
    return {steps.flags[(size_t)column], steps.notes[(size_t)column], steps.options[(size_t)column],
            column == playing};
}

// With a pitch of 20, column 5 covers 20 pixels before its x and 60 in all, clipped to the grid.
juce::Rectangle<int> StepGrid::columnArea(int column) const
{
    // A lit button's glow reaches into the next columns; the area takes in
    // their whole cells, so that their pictures are redrawn whole.
    return juce::Rectangle<float>(columnX(column) - pitch(), 0.0f, 3.0f * pitch(), (float)getHeight())
        .getSmallestIntegerContainer()
        .getIntersection(getLocalBounds());
}

float StepGrid::pitch() const
{
    // With 16 steps, a 686-pixel-wide grid gives (686 - 46) / 16 = 40 pixels per column.
    return ((float)getWidth() - labelWidth) / (float)Pattern::numSteps;
}

float StepGrid::columnX(int column) const
{
    // The 1.5-pixel inset on both sides leaves the 3-pixel gap that every cell width subtracts.
    return labelWidth + (float)column * pitch() + 1.5f;
}

StepGrid::Cell StepGrid::cellAt(juce::Point<float> point) const
{
    const float cellWidth = pitch() - 3.0f;
    // The seed cell is tested first; it lies in the label strip, left of the first column.
    if (showingOptions && seedArea.contains(point))
        return {SeedCell, -1};
    for (int row = StepRow; row <= NoteRow; ++row)
    {
        // Points in the 2-pixel gaps between rows or between cells hit nothing and fall through to
        // the default Cell.
        if (point.y < rowSpans[row].top || point.y >= rowSpans[row].bottom)
            continue;
        for (int column = 0; column < Pattern::numSteps; ++column)
            if (columnX(column) <= point.x && point.x < columnX(column) + cellWidth)
                return {(Row)row, column};
    }
    return {};
}

void StepGrid::toggleFlag(int column, uint8_t bit)
{
    // XOR flips only the given bit, so toggling StepOn keeps the accent and slide bits.
    edit([&](Pattern& steps) { steps.flags[(size_t)column] ^= bit; });
}

void StepGrid::setNote(int column, int note)
{
    edit([&](Pattern& steps) { steps.notes[(size_t)column] = (int8_t)note; });
}

// The accent row edits the chance, the slide row the condition and the note row the ratchet;
// toDefault resets that field to a default StepOptions' value, otherwise it steps to the next
// value.
void StepGrid::editOption(int column, Row row, bool toDefault)
{
    edit(
        [&](Pattern& steps)
        {
            auto& o = steps.options[(size_t)column];
            const StepOptions defaults;
            if (row == AccentRow && toDefault)
                o.chance = defaults.chance;
            else if (row == AccentRow)
                o.nextChance();
            else if (row == SlideRow && toDefault)
                o.cycle = defaults.cycle, o.of = defaults.of;
            else if (row == SlideRow)
                o.nextCondition();
            else if (toDefault)
                o.ratchet = defaults.ratchet;
            else
                o.nextRatchet();
        });
}

void StepGrid::mouseDown(const juce::MouseEvent& event)
{
    const auto cell = cellAt(event.position);
    if (cell.row == NoRow)
        return;

    // Both arrays are indexed by Row; the seed cell takes its own name below.
    static const char* const rowNames[] = {"Step", "Accent", "Slide", "Note"};
    static const char* const optionNames[] = {"Step", "Chance", "Condition", "Ratchet"};
    // An options-mode click on the accent row of the fourth column is named "Chance 4".
    if (cell.row == SeedCell)
        editName = "New seed";
    else
        editName = juce::String((showingOptions ? optionNames : rowNames)[cell.row]) + " " +
                   juce::String(cell.column + 1);
    // Called before the change, so the edit it opens takes in the write below.
    if (onEditBegin)
        onEditBegin();

    // Reset so that only a plain press on a note cell starts a drag.
    dragStep = -1;
    if (cell.row == SeedCell)
        edit([](Pattern& steps) { steps.seed = newSeed(steps.seed); });
    else if (showingOptions && cell.row != StepRow)
        editOption(cell.column, cell.row, event.mods.isRightButtonDown());
    else if (cell.row == NoteRow)
    {
        // A right click or a double click resets the offset to 0; the first press of a double
        // click has already started a drag.
        if (event.mods.isRightButtonDown() || event.getNumberOfClicks() >= 2)
        {
            setNote(cell.column, 0);
        }
        else
        {
            dragStep = cell.column;
            dragStartY = event.position.y;
            // The offset at the press, so each drag move sets an absolute value rather than adding
            // to the last one.
            dragStartValue = edited().notes[(size_t)cell.column];
        }
    }
    else
    {
        // Indexed by cell.row, which here can only be StepRow, AccentRow or SlideRow, as the note
        // and options rows took earlier branches.
        static constexpr uint8_t bits[] = {StepOn, StepAccent, StepSlide};
        toggleFlag(cell.column, bits[cell.row]);
    }
    repaint();
}

void StepGrid::mouseDrag(const juce::MouseEvent& event)
{
    if (dragStep < 0)
        return;
    // Up by three pixels raises the offset by one semitone; std::round takes
    // halves away from zero.
    const int steps = (int)std::round((dragStartY - event.position.y) / pixelsPerSemitone);
    // Starting at +3, 20 pixels up gives round(6.67) = 7 and so +10; far enough up, the sum is
    // clamped to +24.
    const int value = juce::jlimit(-noteRange, noteRange, dragStartValue + steps);
    // Writes on every move, before onEditEnd is called at the release.
    setNote(dragStep, value);
    repaint();
}

void StepGrid::mouseUp(const juce::MouseEvent&)
{
    dragStep = -1;
    // Presses outside any cell leave editName empty, so their release ends no edit.
    if (editName.isNotEmpty() && onEditEnd)
        onEditEnd(editName);
    editName.clear();
}

void StepGrid::paint(juce::Graphics& g)
{
    const Pattern steps = edited();
    paintLabels(g, steps.seed);

    // The button and LED images are stretched to the cell size, so high-quality resampling keeps
    // them smooth.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const int playing = playingStep ? playingStep() : -1;
    for (int i = 0; i < Pattern::numSteps; ++i)
    {
        const auto flags = steps.flags[(size_t)i];
        paintStepButton(g, i, (flags & StepOn) != 0, i == playing);
        if (showingOptions)
        {
            const auto& o = steps.options[(size_t)i];
            // The chance is lit only when it differs from 100: 50 shows as 50% in amber.
            paintOptionCell(g, i, 26.0f, 16.0f, juce::String(o.chance) + "%", o.chance != 100);
            paintOptionCell(g, i, 44.0f, 16.0f,
                            o.hasCondition() ? juce::String(o.cycle) + ":" + juce::String(o.of) : "ALL",
                            o.hasCondition());
            paintRatchetCell(g, i, o.ratchet);
            // The options mode skips the LED and note cells for this column.
            continue;
        }
        paintLedCell(g, i, 26.0f, (flags & StepAccent) != 0, img::ledRed(), col::red);
        paintLedCell(g, i, 44.0f, (flags & StepSlide) != 0, img::ledAmber(), col::amber);
        paintNoteCell(g, i, steps.notes[(size_t)i]);
    }
    // Drawn last so the cursor and the drop outline lie over all cells.
    paintRecordCursor(g);
}

void StepGrid::paintLabels(juce::Graphics& g, uint32_t seed) const
{
    g.setColour(col::dim);
    g.setFont(font(9.0f));
    const auto labelArea = [](float top, float height)
    { return juce::Rectangle<float>(0.0f, top, 42.0f, height); };
    g.drawText(showingOptions ? "CHANCE" : "ACCENT", labelArea(26.0f, 16.0f),
               juce::Justification::centredRight, false);
    g.drawText(showingOptions ? "COND" : "SLIDE", labelArea(44.0f, 16.0f), juce::Justification::centredRight,
               false);
    g.drawText(showingOptions ? "RATCHET" : "NOTE", labelArea(62.0f, 26.0f),
               juce::Justification::centredRight, false);
    if (!showingOptions)
    {
        g.drawText("STEP", labelArea(0.0f, 24.0f), juce::Justification::centredRight, false);
        return;
    }
    // A small key: the caption says what a click does, the digits what it did.
    g.setColour(juce::Colour(0xFF17181B));
    // The seed key is painted only in the options mode, in the area that cellAt maps to the seed
    // cell.
    g.fillRoundedRectangle(seedArea, 3.0f);
    g.setColour(juce::Colour(0xFF34373D));
    g.drawRoundedRectangle(seedArea.reduced(0.5f), 3.0f, 1.0f);
    g.setColour(col::dim);
    g.setFont(font(7.5f));
    g.drawText("NEW SEED", seedArea.withHeight(12.0f).translated(0.0f, 1.0f), juce::Justification::centred,
               false);
    g.setColour(col::cream);
    g.setFont(mono(8.0f));
    g.drawText(seedText(seed), seedArea.withTrimmedTop(11.0f), juce::Justification::centred, false);
}

void StepGrid::paintOptionCell(juce::Graphics& g, int column, float top, float height,
                               const juce::String& text, bool set) const
{
    const float cellWidth = pitch() - 3.0f;
    const float x = columnX(column);
    g.setColour(juce::Colour(0xFF0D0E10));
    g.fillRoundedRectangle(x, top, cellWidth, height, 2.5f);
    if (set)
    {
        g.setColour(col::amber.withAlpha((juce::uint8)0x30));
        g.fillRoundedRectangle(x, top, cellWidth, height, 2.5f);
    }
    g.setColour(set ? col::amber : col::dim);
    g.setFont(mono(9.0f));
    g.drawText(text, juce::Rectangle<float>(x, top, juce::jmax(cellWidth, 0.0f), height),
               juce::Justification::centred, false);
}

void StepGrid::paintRatchetCell(juce::Graphics& g, int column, int ratchet) const
{
    const float cellWidth = pitch() - 3.0f;
    const float x = columnX(column);
    g.setColour(juce::Colour(0xFF17181B));
    g.fillRoundedRectangle(x, 62.0f, cellWidth, 26.0f, 3.0f);
    // One bar per note the step plays in its time.
    const float bar = 4.0f;
    const float gap = 3.0f;
    // Centres the bars: a ratchet of 3 needs 3 * 4 + 2 * 3 = 18 pixels, starting (cellWidth - 18)
    // / 2 into the cell.
    const float width = (float)ratchet * bar + (float)(ratchet - 1) * gap;
    g.setColour(ratchet > 1 ? col::amber : col::dim);
    for (int i = 0; i < ratchet; ++i)
        g.fillRoundedRectangle(x + (cellWidth - width) / 2.0f + (float)i * (bar + gap), 66.0f, bar, 11.0f,
                               1.0f);
    g.setFont(mono(8.0f));
    g.drawText("x" + juce::String(ratchet),
               juce::Rectangle<float>(x, 77.0f, juce::jmax(cellWidth, 0.0f), 10.0f),
               juce::Justification::centred, false);
}

void StepGrid::paintStepButton(juce::Graphics& g, int column, bool on, bool playing) const
{
    const float cellWidth = pitch() - 3.0f;
    const float cx = columnX(column) + cellWidth / 2.0f;
    // The button is at most 31 pixels wide and narrows with the cell.
    const float s = juce::jmin(31.0f, cellWidth);
    const float bx = cx - s / 2.0f;
    const juce::Rectangle<float> button{bx, 0.0f, s, 24.0f};

    if (on)
    {
        const auto glow = playing ? juce::Colour(0xFFFFB347).withAlpha((juce::uint8)0xBF)
                                  : col::red.withAlpha((juce::uint8)0x73);
        g.setGradientFill(juce::ColourGradient(glow, cx, 12.0f, glow.withAlpha((juce::uint8)0),
                                               cx + 0.95f * s, 12.0f, true));
        // The glow spreads about a button width past each side and above and below the 24-pixel
        // row, into the neighbouring cells, which is why columnArea widens the repaint.
        g.fillEllipse(bx - 0.55f * s, -10.8f, 2.1f * s, 45.6f);
        drawStretched(g, playing ? img::btnAmber() : img::btnRed(), button);
    }
    else
    {
        drawStretched(g, img::btnOff(), button);
    }

    if (playing)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x38));
        // A white wash over the button marks the playing step, whether or not it is on.
        g.fillRoundedRectangle(bx + 3.0f, 3.0f, juce::jmax(s - 6.0f, 0.0f), 18.0f, 3.0f);
    }

    g.setColour(on ? juce::Colour(0xFF3A0F08) : col::dim);
    g.setFont(font(10.0f));
    g.drawText(juce::String(column + 1), button, juce::Justification::centred, false);
}

void StepGrid::paintLedCell(juce::Graphics& g, int column, float top, bool lit, const juce::Image& litImage,
                            juce::Colour glow) const
{
    const float cellWidth = pitch() - 3.0f;
    const float x = columnX(column);
    const float cx = x + cellWidth / 2.0f;
    g.setColour(juce::Colour(0xFF0D0E10));
    g.fillRoundedRectangle(x, top, cellWidth, 16.0f, 2.5f);
    drawStretched(g, lit ? litImage : img::ledOff(), {cx - 6.0f, top + 2.0f, 12.0f, 12.0f});
    if (lit)
    {
        g.setColour(glow.withAlpha((juce::uint8)0x40));
        // The glow is centred on the 12-pixel LED and spills past its 16-pixel row.
        g.fillEllipse(cx - 13.0f, top - 5.0f, 26.0f, 26.0f);
    }
}

void StepGrid::paintNoteCell(juce::Graphics& g, int column, int note) const
{
    const float cellWidth = pitch() - 3.0f;
    const float x = columnX(column);
    g.setColour(juce::Colour(0xFF17181B));
    g.fillRoundedRectangle(x, 62.0f, cellWidth, 26.0f, 3.0f);
    // The zero line is skipped in cells too narrow for its 2-pixel insets.
    if (cellWidth > 4.0f)
    {
        g.setColour(juce::Colour(0xFF34373D));
        g.fillRect(x + 2.0f, 75.0f, cellWidth - 4.0f, 1.0f);
    }
    if (note != 0)
    {
        // The bar scales the offset so that 24 reaches 11 pixels from the zero line at y 75: +12
        // draws 5.5 pixels up in amber, -12 the same down in red.
        const float h = (float)note * 11.0f / 24.0f;
        g.setColour(note > 0 ? col::amber : col::red);
        g.fillRect(x + 4.0f, note > 0 ? 75.0f - h : 75.0f, cellWidth - 8.0f, std::abs(h));
    }
    g.setColour(note != 0 ? col::cream : col::dim);
    g.setFont(mono(9.0f));
    // Positive offsets get an explicit plus; negatives already carry a minus, and 0 prints as 0.
    g.drawText(note > 0 ? "+" + juce::String(note) : juce::String(note),
               juce::Rectangle<float>(x, 62.0f, juce::jmax(cellWidth, 0.0f), 26.0f),
               juce::Justification::centred, false);
}

} // namespace morvek::ui
