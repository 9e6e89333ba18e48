#pragma once

#include "processor/MidiLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace morvek::ui
{

// True for the press that opens a control's controller menu: the right
// button, or the left one with Ctrl held.
bool opensLearnMenu(const juce::MouseEvent& event);

// A panel control (knob, choice strip, switch) whose menu press calls
// onLearnMenu instead of reaching the control, so the press never moves it.
// Message thread only.
template <typename Control> class Learnable : public Control
{
public:
    template <typename... Args> explicit Learnable(Args&&... args) : Control(std::forward<Args>(args)...) {}

    std::function<void()> onLearnMenu;

    void mouseDown(const juce::MouseEvent& event) override
    {
        menuPress = opensLearnMenu(event);
        if (!menuPress)
            Control::mouseDown(event);
        else if (onLearnMenu)
            onLearnMenu();
    }
    void mouseDrag(const juce::MouseEvent& event) override
    {
        if (!menuPress)
            Control::mouseDrag(event);
    }
    void mouseUp(const juce::MouseEvent& event) override
    {
        if (!std::exchange(menuPress, false))
            Control::mouseUp(event);
    }
    void mouseDoubleClick(const juce::MouseEvent& event) override
    {
        if (!opensLearnMenu(event))
            Control::mouseDoubleClick(event);
    }

private:
    bool menuPress = false;
};

// Lies over the whole panel without taking clicks: opens the controller menu
// of a control ("Learn MIDI CC", "Forget MIDI CC", "Forget all MIDI
// mappings") and, while a control waits for its controller, draws a pulsing
// ring around it until a controller arrives or Escape is pressed. The
// control is found among the overlay's siblings by its component ID, which is
// its parameter ID. Message thread only.
class MidiLearnOverlay : public juce::Component, private juce::Timer
{
public:
    enum MenuItem
    {
        learnItem = 1,
        forgetItem,
        forgetAllItem
    };

    explicit MidiLearnOverlay(MidiLearn& midiLearn);
    ~MidiLearnOverlay() override;

    // The menu for `control`, as shown by showMenu.
    juce::PopupMenu menuFor(const juce::Component& control) const;
    // Shows the menu at the mouse and carries out the chosen item.
    void showMenu(juce::Component& control);
    void choose(int item, const juce::String& parameterId);

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // The area the ring of a waiting control covers, empty when none waits.
    juce::Rectangle<int> ringArea() const;

private:
    void timerCallback() override;
    juce::Component* waitingControl() const;

    MidiLearn& midiLearn;
    juce::Rectangle<int> lastRing;
};

} // namespace morvek::ui
