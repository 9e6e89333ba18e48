/*
 * Builds the pattern tools row: two private displays, for the length and the chain, and five
 * buttons, each of which calls the panel service and then refresh(). refresh() loads one snapshot
 * of the shared pattern set and repaints a display only when its text changed. The displays paint
 * straight from the owner's cached length, edited and chain fields, so those fields are only as
 * current as the last refresh(). The edited index comes from the select parameter's attachment,
 * whose callback stores it and refreshes. A length drag wraps its writes between beginPatternEdit
 * and endPatternEdit, while the wheel and the menu each make one setPatternLength call.
 */
#include "editor/PatternTools.h"

#include <cmath>

namespace morvek::ui
{

namespace
{
const juce::Colour displayOutline{0xFF3A3D44};

// Shared backdrop for both displays: lit raises the black fill's alpha and swaps the outline from
// displayOutline to orange.
void paintDisplay(juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)(lit ? 0x8C : 0x73)));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(lit ? col::orange : displayOutline);
    g.drawRoundedRectangle(r, 4.0f, 1.1f);
}

// Wraps patternLetter's character code as a one-character string for undo names, the menu header
// and the paste tooltip.
juce::String letterOf(int pattern)
{
    return juce::String::charToString((juce::juce_wchar)patternLetter(pattern));
}
} // namespace

// Turns mouse input into length changes: a drag is one edit gesture, a click without movement or a
// popup-menu click opens a menu, and each wheel event is a separate change.
class PatternTools::LengthDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit LengthDisplay(PatternTools& owner) : tools(owner)
    {
        setComponentID("ptn_len");
        setTooltip("Length of the edited pattern: drag, turn the wheel or click");
        setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    }

    void paint(juce::Graphics& g) override
    {
        const auto r = getLocalBounds().toFloat().reduced(0.5f);
        // Stays lit for the whole drag, even after the pointer leaves the display.
        paintDisplay(g, r, dragging || isMouseOver());
        const auto text = r.reduced(6.0f, 0.0f);
        g.setColour(col::dim);
        g.setFont(font(10.0f));
        g.drawText("LEN", text, juce::Justification::centredLeft, false);
        g.setColour(col::amber);
        g.setFont(mono(12.0f));
        g.drawText(juce::String(tools.length), text, juce::Justification::centredRight, false);
    }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    void mouseDown(const juce::MouseEvent& e) override
    {
        // A popup-menu click opens the menu at once and starts no edit, so mouseDrag and mouseUp
        // find dragging false and do nothing.
        if (e.mods.isPopupMenu())
        {
            showMenu();
            return;
        }
        // The drag is measured from the length at the press, not from the last write, so each move
        // sets an absolute length.
        startLength = tools.length;
        dragging = true;
        moved = false;
        // Opens the edit that mouseUp closes; every write during the drag falls inside it.
        tools.service.beginPatternEdit();
        repaint();
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!dragging)
            return;
        // Negated because screen y grows downward: starting at 8, a pointer 13 pixels above the
        // press gives 8 + 13 / 6 = 10.
        const int wanted = draggedLength(startLength, -e.getDistanceFromDragStartY());
        // Skips writing while the pointer stays within the same dragStepPixels band.
        if (wanted == tools.length)
            return;
        moved = true;
        tools.service.writePatternLength(wanted);
        tools.refresh();
    }

    void mouseUp(const juce::MouseEvent&) override
    {
        if (!dragging)
            return;
        dragging = false;
        // Runs even when nothing moved, and names the edit by the pattern's letter and the length
        // left after the last refresh().
        tools.service.endPatternEdit("Length " + letterOf(tools.edited) + " " + juce::String(tools.length));
        repaint();
        // A press and release with no length change counts as a click, so the menu opens after the
        // empty edit is closed.
        if (!moved)
            showMenu();
    }

    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        // Horizontal-only wheel motion is ignored; any vertical motion changes the length by
        // exactly one, whatever its size.
        if (wheel.deltaY == 0.0f)
            return;
        tools.service.setPatternLength(tools.length + (wheel.deltaY > 0.0f ? 1 : -1));
        tools.refresh();
    }

private:
    void showMenu()
    {
        juce::PopupMenu menu;
        menu.addSectionHeader("LENGTH OF " + letterOf(tools.edited));
        // Item IDs equal the step counts, 1 to Pattern::numSteps, so the chosen ID is the new
        // length; the current length is ticked.
        for (int n = 1; n <= Pattern::numSteps; ++n)
            menu.addItem(n, juce::String(n) + (n == 1 ? " step" : " steps"), true, n == tools.length);
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                           [safe = juce::Component::SafePointer<LengthDisplay>(this)](int chosen)
                           {
                               // The display may be deleted before the menu returns, and 0 means
                               // the menu was dismissed; both end the callback with no change.
                               if (safe == nullptr || chosen <= 0)
                                   return;
                               safe->tools.service.setPatternLength(chosen);
                               safe->tools.refresh();
                           });
    }

    PatternTools& tools;
    int startLength = Pattern::numSteps;
    bool dragging = false;
    bool moved = false;
};

// Shows the cached chain text and hands a click to onOpenChain; it edits nothing itself.
class PatternTools::ChainDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ChainDisplay(PatternTools& owner) : tools(owner)
    {
        setComponentID("ptn_chain_text");
        setTooltip("The chain: click to edit it");
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }

    void paint(juce::Graphics& g) override
    {
        const auto r = getLocalBounds().toFloat().reduced(0.5f);
        paintDisplay(g, r, isMouseOver());
        const auto text = r.reduced(6.0f, 0.0f);
        g.setColour(col::dim);
        g.setFont(font(10.0f));
        g.drawText("CHAIN", text, juce::Justification::centredLeft, false);
        g.setColour(col::amber);
        g.setFont(mono(12.0f));
        g.drawText(tools.chain, text, juce::Justification::centredRight, false);
    }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseUp(const juce::MouseEvent& e) override
    {
        // mouseWasClicked rejects releases that end a drag; with no onOpenChain set a click does
        // nothing.
        if (e.mouseWasClicked() && tools.onOpenChain)
            tools.onOpenChain();
    }

private:
    PatternTools& tools;
};

// selectAttachment is declared after both displays and the buttons, so they exist before its
// callback's refresh() repaints them.
PatternTools::PatternTools(PanelService& panelService, const LivePatterns& livePatterns,
                           juce::RangedAudioParameter& select)
    : service(panelService), patterns(livePatterns), lengthDisplay(std::make_unique<LengthDisplay>(*this)),
      chainDisplay(std::make_unique<ChainDisplay>(*this)),
      selectAttachment(select,
                       [this](float value)
                       {
                           // Taken from here: the parameter's listeners may hear
                           // of it before its value can be read elsewhere.
                           edited = std::clamp((int)std::lround(value), 0, PatternSet::numPatterns - 1);
                           // A value of 2.6 rounds to 3; anything outside the pattern range is
                           // clamped into 0 to numPatterns - 1.
                           refresh();
                       })
{
    shiftLeftButton.setButtonText(juce::String::fromUTF8("\xe2\x97\x80"));
    shiftRightButton.setButtonText(juce::String::fromUTF8("\xe2\x96\xb6"));
    copyButton.setComponentID("ptn_copy");
    pasteButton.setComponentID("ptn_paste");
    shiftLeftButton.setComponentID("ptn_shift_left");
    shiftRightButton.setComponentID("ptn_shift_right");
    rotateButton.setComponentID("ptn_rotate");
    copyButton.setTooltip("Copy the edited pattern and its length");
    shiftLeftButton.setTooltip("Shift the played steps one step left; the first becomes the last");
    shiftRightButton.setTooltip("Shift the played steps one step right; the last becomes the first");
    rotateButton.setTooltip("Rotate the notes one sounding step on; the rhythm stays");

    // Wraps each service call so that refresh() follows it, keeping the length, the chain and the
    // paste button current after copy, paste, shift or rotate.
    const auto then = [this](std::function<void()> edit)
    {
        return [this, edit]
        {
            edit();
            refresh();
        };
    };
    copyButton.onClick = then([this] { service.copyPattern(); });
    pasteButton.onClick = then([this] { service.pastePattern(); });
    shiftLeftButton.onClick = then([this] { service.shiftPattern(-1); });
    shiftRightButton.onClick = then([this] { service.shiftPattern(1); });
    rotateButton.onClick = then([this] { service.rotatePatternNotes(1); });

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             lengthDisplay.get(), &copyButton, &pasteButton, &shiftLeftButton, &shiftRightButton,
             &rotateButton, chainDisplay.get()})
        addAndMakeVisible(c);
    // Fills the cached length, chain and paste state before the first paint.
    refresh();
}

PatternTools::~PatternTools() = default;

int PatternTools::draggedLength(int startLength, int pixelsUp)
{
    // Truncates toward zero on both sides, so the length moves only after a full band: with 6
    // pixels per step, 5 gives 0, 6 gives 1, -11 gives -1 and -12 gives -2, then the result is
    // clamped to 1 to numSteps.
    const int steps = pixelsUp >= 0 ? pixelsUp / dragStepPixels : -((-pixelsUp) / dragStepPixels);
    return std::clamp(startLength + steps, 1, Pattern::numSteps);
}

void PatternTools::refresh()
{
    // One snapshot, so the length and the chain come from the same state.
    const PatternSet set = patterns.load();
    const int nowLength = set.lengthOf(edited);
    const juce::String nowChain(set.chainText());
    // Repaints only what changed, since refresh() runs after every button click and every drag
    // move.
    if (nowLength != length)
    {
        length = nowLength;
        lengthDisplay->repaint();
    }
    if (nowChain != chain)
    {
        chain = nowChain;
        chainDisplay->repaint();
    }
    // Unlike the displays, the paste button's state and tooltip are set on every call.
    pasteButton.setEnabled(service.canPaste());
    pasteButton.setTooltip(service.canPaste() ? "Paste " + service.copiedName() + " onto " + letterOf(edited)
                                              : "Nothing copied yet");
}

void PatternTools::resized()
{
    const int h = getHeight();
    // Fixed pixel layout from the left; the chain display takes whatever width remains right of x
    // 258.
    lengthDisplay->setBounds(0, 0, 56, h);
    copyButton.setBounds(62, 0, 44, h);
    pasteButton.setBounds(108, 0, 46, h);
    shiftLeftButton.setBounds(162, 0, 24, h);
    // The two shift buttons meet at x 186 with their shared edges connected, so they draw as one
    // pair.
    shiftLeftButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    shiftRightButton.setBounds(186, 0, 24, h);
    shiftRightButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    rotateButton.setBounds(214, 0, 36, h);
    chainDisplay->setBounds(258, 0, getWidth() - 258, h);
}

} // namespace morvek::ui
