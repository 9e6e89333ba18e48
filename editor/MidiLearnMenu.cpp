/*
 * Builds a control's MIDI-learn menu, acts on the chosen item, and animates the ring around a
 * control that waits for a controller. showMenu builds the menu with menuFor; when the
 * asynchronous menu returns, choose either starts learning, forgets one mapping, or forgets all of
 * them. Starting a learn also starts a 30 Hz timer. Each tick repaints both the previous and the
 * current ring areas, so the pulse animates and an old ring is wiped. The timer stops once no
 * control waits. The waiting control is looked up afresh from the learning parameter ID each time,
 * so no pointer to it is held.
 */
#include "editor/MidiLearnMenu.h"

#include "editor/Theme.h"
#include "parameters/Parameters.h"

#include <cmath>

namespace morvek::ui
{

namespace
{
constexpr int ringMargin = 5;
constexpr int framesPerSecond = 30;
constexpr double pulseSeconds = 0.9;

// 0..1, once around a sine per pulse.
float pulsePhase()
{
    const double seconds = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // One full sine per 0.9 s of wall-clock time: the phase is 1 at 0.225 s into a cycle and 0 at
    // 0.675 s, whatever the frame timing.
    return 0.5f + 0.5f * (float)std::sin(juce::MathConstants<double>::twoPi * seconds / pulseSeconds);
}
} // namespace

bool opensLearnMenu(const juce::MouseEvent& event)
{
    // Either the platform's popup-menu press or Ctrl with the left button opens the menu.
    return event.mods.isPopupMenu() || (event.mods.isLeftButtonDown() && event.mods.isCtrlDown());
}

MidiLearnOverlay::MidiLearnOverlay(MidiLearn& learn) : midiLearn(learn)
{
    // Clicks fall through to the controls beneath; keyboard focus is wanted only so that Escape
    // can reach keyPressed.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(true);
}

MidiLearnOverlay::~MidiLearnOverlay()
{
    stopTimer();
}

juce::PopupMenu MidiLearnOverlay::menuFor(const juce::Component& control) const
{
    const auto id = control.getComponentID();
    const int controller = midiLearn.controllerFor(id);
    juce::PopupMenu menu;
    // The section header appears only when the component ID names a known parameter; otherwise
    // paramIndex is negative.
    if (const int index = paramIndex(id.toRawUTF8()); index >= 0)
        menu.addSectionHeader(juce::String(allParams()[(size_t)index].name).toUpperCase());
    // The learn item is ticked while this very control is the one learning.
    menu.addItem(learnItem, "Learn MIDI CC", true, midiLearn.learningParameter() == id);
    if (controller >= 0)
        menu.addItem(forgetItem, "Forget MIDI CC (" + MidiLearn::describe(controller) + ")");
    menu.addItem(forgetAllItem, "Forget all MIDI mappings", midiLearn.hasMappings());
    return menu;
}

void MidiLearnOverlay::showMenu(juce::Component& control)
{
    auto menu = menuFor(control);
    menu.setLookAndFeel(&getLookAndFeel());
    // The menu returns later, when the overlay may already be gone, so the callback checks the
    // SafePointer. The ID is copied by value because the control may be gone as well.
    juce::Component::SafePointer<MidiLearnOverlay> self(this);
    const auto id = control.getComponentID();
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&control).withMousePosition(),
                       [self, id](int item)
                       {
                           if (self != nullptr)
                               self->choose(item, id);
                       });
}

void MidiLearnOverlay::choose(int item, const juce::String& parameterId)
{
    switch (item)
    {
        case learnItem:
            midiLearn.startLearning(parameterId);
            startTimerHz(framesPerSecond);
            // Focus is taken so that Escape cancels the learn, but only while the overlay is on
            // screen.
            if (isShowing())
                grabKeyboardFocus();
            break;
        case forgetItem:
            midiLearn.forget(parameterId);
            break;
        case forgetAllItem:
            midiLearn.forgetAll();
            break;
        // Zero (a dismissed menu) and any unknown item do nothing.
        default:
            break;
    }
}

juce::Component* MidiLearnOverlay::waitingControl() const
{
    const auto id = midiLearn.learningParameter();
    auto* parent = getParentComponent();
    // findChildWithID looks only at direct children, so the waiting control must be a sibling of
    // the overlay.
    return id.isEmpty() || parent == nullptr ? nullptr : parent->findChildWithID(id);
}

juce::Rectangle<int> MidiLearnOverlay::ringArea() const
{
    const auto* control = waitingControl();
    return control == nullptr ? juce::Rectangle<int>() : control->getBounds().expanded(ringMargin);
}

void MidiLearnOverlay::paint(juce::Graphics& g)
{
    const auto* control = waitingControl();
    if (control == nullptr)
        return;
    // The ring is drawn 3.5 px out from the control; at the thickest stroke (3 px, half of it
    // outside), its outer edge reaches 5 px, which is exactly the ringMargin that ringArea
    // repaints.
    const auto area = control->getBounds().toFloat().expanded((float)ringMargin - 1.5f);
    const float phase = pulsePhase();
    g.setColour(col::amber.withAlpha(0.4f + 0.6f * phase));
    const float thickness = 1.5f + 1.5f * phase;
    // Sliders get a circle on their smaller side; every other control gets a rounded rectangle.
    if (dynamic_cast<const juce::Slider*>(control) != nullptr)
        g.drawEllipse(area.withSizeKeepingCentre(juce::jmin(area.getWidth(), area.getHeight()),
                                                 juce::jmin(area.getWidth(), area.getHeight())),
                      thickness);
    else
        g.drawRoundedRectangle(area, 4.0f, thickness);
}

bool MidiLearnOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey || midiLearn.learningParameter().isEmpty())
        return false;
    midiLearn.stopLearning();
    // One immediate tick wipes the ring and stops the timer, instead of waiting for the next
    // frame.
    timerCallback();
    return true;
}

void MidiLearnOverlay::timerCallback()
{
    // The ring follows the waiting control; once none waits, it is wiped
    // and the timer rests until the next learn.
    const auto ring = ringArea();
    // The previous area is repainted first, so a ring that moved or vanished is erased.
    if (!lastRing.isEmpty())
        repaint(lastRing);
    if (!ring.isEmpty())
        repaint(ring);
    else
        stopTimer();
    lastRing = ring;
}

} // namespace morvek::ui
