#pragma once

#include "editor/Theme.h"
#include "processor/PanelService.h"

#include <array>
#include <functional>

namespace morvek::ui
{

// The chain's editor, opened over the step grid: the entries as letters with
// a caret between them, as in a line of text. A letter (its button, or typed
// A to H) goes in at the caret; DEL or Backspace takes out the entry before
// the caret, Delete the one after it; the arrows move the caret, and the
// MOVE arrows (or Shift with an arrow) carry the entry before the caret one
// place along. A click on an entry puts the caret after it. Every change is
// one undo step through the panel service; what cannot be done (a 17th
// entry, the last entry's removal) is said in the editor's header. Escape,
// Return or DONE close it. Message thread only.
class ChainEditor : public juce::Component
{
public:
    ChainEditor(PanelService& service, const LivePatterns& patterns);

    // Shows the editor with the caret after the last entry and takes the keys.
    void open();
    void close();

    // Reads the chain again; call after anything that may change it.
    void refresh();

    // Told after every change the editor makes, and when it closes.
    std::function<void()> onChange;

    // The editing, as the buttons and keys do it.
    void type(int pattern);
    void deleteBefore();
    void deleteAfter();
    void moveCaret(int by);
    void moveEntry(int by);

    // What the editor shows.
    int caret() const { return caretPosition; }
    juce::String letters() const { return chain; }
    juce::String message() const { return note; }

    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<float> cell(int position) const;
    void say(const juce::String& text);

    PanelService& service;
    const LivePatterns& patterns;
    juce::String chain = "A";
    int caretPosition = 1;
    juce::String note;
    std::array<juce::TextButton, PatternSet::numPatterns> letterButtons;
    juce::TextButton deleteButton{"DEL"};
    juce::TextButton moveLeftButton;
    juce::TextButton moveRightButton;
    juce::TextButton doneButton{"DONE"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChainEditor)
};

} // namespace morvek::ui
