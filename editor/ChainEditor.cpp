/*
 * Shows and edits the pattern chain as a row of letters with a caret, keeping a local copy of the
 * chain text read from the live patterns. Every edit goes through the panel service first. On
 * success the caret is adjusted and say() rereads the chain through refresh(), repaints and calls
 * onChange; a refused edit leaves the caret alone and shows a note instead. Keys, buttons and
 * clicks all end in the same few edit methods.
 */
#include "editor/ChainEditor.h"

namespace morvek::ui
{

namespace
{
constexpr float cellWidth = 22.0f;
constexpr float cellsLeft = 10.0f;
constexpr float cellsTop = 26.0f;
constexpr float cellHeight = 24.0f;
const juce::Colour frame{0xFF34373D};

// A key's character, or for a key made without one its code.
juce::juce_wchar letterOf(const juce::KeyPress& key)
{
    // Falls back to the key code so a KeyPress built from a code alone still types a letter.
    return key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar)key.getKeyCode();
}
} // namespace

ChainEditor::ChainEditor(PanelService& panelService, const LivePatterns& livePatterns)
    : service(panelService), patterns(livePatterns)
{
    setComponentID("chain_editor");
    setWantsKeyboardFocus(true);
    for (int i = 0; i < PatternSet::numPatterns; ++i)
    {
        auto& button = letterButtons[(size_t)i];
        button.setButtonText(juce::String::charToString((juce::juce_wchar)patternLetter(i)));
        button.setWantsKeyboardFocus(false);
        button.onClick = [this, i] { type(i); };
        addAndMakeVisible(button);
    }
    moveLeftButton.setButtonText(juce::String::fromUTF8("\xe2\x97\x80 MOVE"));
    moveRightButton.setButtonText(juce::String::fromUTF8("MOVE \xe2\x96\xb6"));
    moveLeftButton.setTooltip("Carry the entry before the caret one place left (Shift+Left)");
    moveRightButton.setTooltip("Carry the entry before the caret one place right (Shift+Right)");
    deleteButton.setTooltip("Take out the entry before the caret (Backspace)");
    deleteButton.onClick = [this] { deleteBefore(); };
    moveLeftButton.onClick = [this] { moveEntry(-1); };
    moveRightButton.onClick = [this] { moveEntry(1); };
    doneButton.onClick = [this] { close(); };
    doneButton.setColour(juce::TextButton::buttonColourId, col::red);
    for (auto* button : {&deleteButton, &moveLeftButton, &moveRightButton, &doneButton})
    {
        button->setWantsKeyboardFocus(false);
        addAndMakeVisible(*button);
    }
}

void ChainEditor::open()
{
    refresh();
    caretPosition = chain.length();
    note.clear();
    setVisible(true);
    toFront(false);
    grabKeyboardFocus();
    repaint();
}

void ChainEditor::close()
{
    // Checked before hiding, since hiding the editor takes the keyboard focus away from it or its
    // children.
    const bool hadFocus = hasKeyboardFocus(true);
    setVisible(false);
    // The keys go back to the panel, whose Ctrl+Z undoes.
    if (auto* parent = getParentComponent(); parent != nullptr && hadFocus)
        parent->grabKeyboardFocus();
    if (onChange)
        onChange();
}

void ChainEditor::refresh()
{
    const juce::String now(patterns.load().chainText());
    // An unchanged chain keeps the caret and skips the repaint.
    if (now == chain)
        return;
    chain = now;
    // A shorter chain pulls the caret back: caret 5 on a new 3-entry chain becomes 3.
    caretPosition = std::clamp(caretPosition, 0, chain.length());
    repaint();
}

void ChainEditor::say(const juce::String& text)
{
    note = text;
    refresh();
    repaint();
    if (onChange)
        onChange();
}

void ChainEditor::type(int pattern)
{
    // The caret is an insert index: at caret 2 the new entry becomes the third letter and the
    // caret moves to 3.
    if (!service.insertChainEntry(caretPosition, pattern))
        return say("The chain holds " + juce::String(PatternSet::maxChain) + " entries at most");
    ++caretPosition;
    say({});
}

void ChainEditor::deleteBefore()
{
    if (caretPosition == 0)
        return say("Nothing before the caret");
    // Removes the entry at index caret - 1, the one left of the caret, and the caret steps back
    // with it.
    if (!service.removeChainEntry(caretPosition - 1))
        return say("The chain keeps one entry at least");
    --caretPosition;
    say({});
}

void ChainEditor::deleteAfter()
{
    if (caretPosition >= chain.length())
        return say("Nothing after the caret");
    if (!service.removeChainEntry(caretPosition))
        return say("The chain keeps one entry at least");
    say({});
}

void ChainEditor::moveCaret(int by)
{
    // Clamped to 0..chain length, so Home and End can pass a shift as large as maxChain and stop
    // at an end.
    caretPosition = std::clamp(caretPosition + by, 0, chain.length());
    note.clear();
    repaint();
}

void ChainEditor::moveEntry(int by)
{
    // The caret follows the carried entry: caret 3 with by -1 carries entry 2 to index 1 and
    // leaves the caret at 2.
    if (caretPosition == 0 || !service.moveChainEntry(caretPosition - 1, by))
        return say("Nothing to carry that way");
    caretPosition += by;
    say({});
}

bool ChainEditor::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();
    if (key.getModifiers().isCommandDown())
        return false; // undo and redo belong to the panel
    // Shift makes the arrows carry an entry instead of the caret. A letter typed in either case
    // that lies below patternLetter(numPatterns) types its offset from 'A', so 'c' types pattern
    // 2.
    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey)
        close();
    else if (code == juce::KeyPress::backspaceKey)
        deleteBefore();
    else if (code == juce::KeyPress::deleteKey)
        deleteAfter();
    else if (code == juce::KeyPress::leftKey)
        shift ? moveEntry(-1) : moveCaret(-1);
    else if (code == juce::KeyPress::rightKey)
        shift ? moveEntry(1) : moveCaret(1);
    else if (code == juce::KeyPress::homeKey)
        moveCaret(-PatternSet::maxChain);
    else if (code == juce::KeyPress::endKey)
        moveCaret(PatternSet::maxChain);
    else if (const auto c = juce::CharacterFunctions::toUpperCase(letterOf(key));
             c >= 'A' && c < (juce::juce_wchar)patternLetter(PatternSet::numPatterns))
        type((int)(c - 'A'));
    else
        return false;
    return true;
}

juce::Rectangle<float> ChainEditor::cell(int position) const
{
    // Cells sit side by side from cellsLeft: cell 2 starts at x = 10 + 2 * 22 = 54.
    return {cellsLeft + (float)position * cellWidth, cellsTop, cellWidth, cellHeight};
}

void ChainEditor::mouseDown(const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    // A click on entry i puts the caret after it: caret 1 with a click on cell 3 moves by 3 to
    // caret 4. A click between cells leaves the caret where it was.
    for (int i = 0; i < chain.length(); ++i)
        if (cell(i).contains(e.position))
            return moveCaret(i + 1 - caretPosition);
}

void ChainEditor::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(col::panel.withAlpha((juce::uint8)0xF5));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(col::orange);
    g.drawRoundedRectangle(r, 6.0f, 1.2f);

    g.setColour(col::cream);
    g.setFont(font(11.0f));
    g.drawText("CHAIN", juce::Rectangle<float>(10.0f, 4.0f, 100.0f, 18.0f), juce::Justification::centredLeft);
    g.setColour(note.isEmpty() ? col::dim : col::amber);
    g.setFont(font(10.0f, false));
    g.drawText(note.isEmpty() ? "Type A-H, Backspace, arrows; Shift+arrow moves an entry" : note,
               juce::Rectangle<float>(60.0f, 4.0f, r.getWidth() - 66.0f, 18.0f),
               juce::Justification::centredLeft);

    g.setFont(mono(15.0f));
    for (int i = 0; i < PatternSet::maxChain; ++i)
    {
        const auto box = cell(i).reduced(1.0f);
        const bool used = i < chain.length();
        // The entry just left of the caret is highlighted, the one deleteBefore and the move
        // buttons act on.
        const bool current = i == caretPosition - 1;
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)(used ? 0x8C : 0x40)));
        g.fillRoundedRectangle(box, 3.0f);
        g.setColour(current ? col::orange : frame);
        g.drawRoundedRectangle(box, 3.0f, 1.0f);
        if (used)
        {
            g.setColour(current ? col::amber : col::cream.withAlpha((juce::uint8)0xCC));
            g.drawText(chain.substring(i, i + 1), box, juce::Justification::centred, false);
        }
    }
    // The caret bar sits on the left edge of cell caretPosition, which is the gap after the last
    // entry when the caret is at the end.
    const float caretX = cell(caretPosition).getX();
    g.setColour(col::red);
    g.fillRect(caretX - 1.0f, cellsTop - 2.0f, 2.0f, cellHeight + 4.0f);
}

void ChainEditor::resized()
{
    // Buttons start 8 pixels below the cells, at 26 + 24 + 8 = 58, and fill the height less an
    // 8-pixel margin.
    const int top = (int)(cellsTop + cellHeight) + 8;
    const int h = getHeight() - top - 8;
    int x = (int)cellsLeft;
    for (auto& button : letterButtons)
    {
        button.setBounds(x, top, 22, h);
        x += 24;
    }
    deleteButton.setBounds(x + 4, top, 38, h);
    moveLeftButton.setBounds(x + 46, top, 50, h);
    moveLeftButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    moveRightButton.setBounds(x + 96, top, 50, h);
    moveRightButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    doneButton.setBounds(getWidth() - 58, top, 48, h);
}

} // namespace morvek::ui
