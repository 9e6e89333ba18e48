#pragma once

#include "engine/sequencer/StepPattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvek::ui
{

// The editor of one of the live acid patterns (editedPattern says which): one column per step, rows
// STEP, ACCENT and SLIDE (clicks toggle) and NOTE (a vertical drag sets the
// semitone offset, right-click or double-click clears it). In the options
// mode the rows under STEP are CHANCE, COND and RATCHET (a click steps to the
// next value, a right-click back to the default), and the label beside STEP
// shows the pattern's seed and draws a new one. The column that
// playingStep reports is lit. Every edit stores the whole set of patterns the
// audio thread plays at once. A tick repaints only the columns whose
// step, flags or note changed. Message thread only.
class StepGrid : public juce::Component, public juce::Timer, public juce::FileDragAndDropTarget
{
public:
    StepGrid(LivePatterns* patterns, std::function<int()> editedPattern, std::function<int()> playingStep);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Shows and edits the steps' options instead of accent, slide and note.
    void setOptionsMode(bool showOptions);
    bool optionsMode() const noexcept { return showingOptions; }

    // Reads the pattern and the playing step; returns the local area whose
    // pixels change with them since the last call (empty when none do).
    juce::Rectangle<int> advance();

    // Told before the first change of a mouse edit and after its last, with
    // the edit's name ("Accent 5"), so that a whole click or drag can be
    // undone as one step.
    std::function<void()> onEditBegin;
    std::function<void(const juce::String&)> onEditEnd;

    // Step recording's cursor: the column it outlines, -1 for none.
    std::function<int()> recordCursor;
    // A MIDI file (".mid") dropped on the grid; without it the grid takes no drops.
    std::function<void(const juce::File&)> onMidiFileDropped;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray&, int, int) override;
    void fileDragExit(const juce::StringArray&) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    enum Row
    {
        StepRow,
        AccentRow,
        SlideRow,
        NoteRow,
        SeedCell,
        NoRow
    };
    struct Cell
    {
        Row row = NoRow;
        int column = -1;
    };
    // What one column shows.
    struct ColumnState
    {
        uint8_t flags = 0;
        int8_t note = 0;
        StepOptions options;
        bool playing = false;
        bool operator!=(const ColumnState& other) const
        {
            return flags != other.flags || note != other.note || options != other.options ||
                   playing != other.playing;
        }
    };

    float pitch() const;
    float columnX(int column) const;
    Cell cellAt(juce::Point<float> point) const;
    static ColumnState columnState(const Pattern& steps, int column, int playing);
    juce::Rectangle<int> columnArea(int column) const;
    void toggleFlag(int column, uint8_t bit);
    void setNote(int column, int note);
    void paintStepButton(juce::Graphics& g, int column, bool on, bool playing) const;
    void paintLedCell(juce::Graphics& g, int column, float top, bool lit, const juce::Image& litImage,
                      juce::Colour glow) const;
    void paintNoteCell(juce::Graphics& g, int column, int note) const;
    void editOption(int column, Row row, bool toDefault);
    void paintLabels(juce::Graphics& g, uint32_t seed) const;
    void paintOptionCell(juce::Graphics& g, int column, float top, float height, const juce::String& text,
                         bool set) const;
    void paintRatchetCell(juce::Graphics& g, int column, int ratchet) const;

    Pattern edited() const;
    int editedIndex() const;
    void edit(const std::function<void(Pattern&)>& change);

    LivePatterns* patterns;
    std::function<int()> editedPattern;
    std::function<int()> playingStep;
    int dragStep = -1;
    float dragStartY = 0.0f;
    int dragStartValue = 0;
    juce::String editName;
    ColumnState shown[Pattern::numSteps];
    uint32_t shownSeed = 0;
    bool showingOptions = false;
    int shownCursor = -1;
    bool dropHover = false;
    juce::Rectangle<int> cursorChange();
    void paintRecordCursor(juce::Graphics& g) const;
};

} // namespace morvek::ui
