/*
 * Checks the MIDI-learn menu of every control bound to a parameter. Helpers find each panel child
 * whose component ID names a parameter, point its menu press at a counter, and flatten a
 * `PopupMenu` into marked strings. The first test presses each control with a right click and with
 * ctrl plus left click. It expects the menu to open once per press while the parameter stays where
 * it was. The other tests drive `MidiLearnOverlay`: its items against the current mappings, what
 * the learn, forget and forget-all choices do, and the pulsing ring around a control that waits
 * for a controller until Escape or a controller ends the wait.
 */
#include "parameters/Parameters.h"
#include "tests/editor/PanelTestSupport.h"

#include <functional>

using namespace morvek;
using namespace morvek::ui;

using namespace editortest;
using namespace paneltest;

namespace
{

// Points the menu press of a bound control at `onMenu`; false for a child
// that is no learnable control.
bool hookMenu(juce::Component& child, std::function<void()> onMenu)
{
    // Each `Learnable` wrapper carries its own `onLearnMenu`, so the casts are tried one by one. A
    // child wrapped in any other type falls through to false, and the caller then fails with that
    // child's ID.
    if (auto* knob = dynamic_cast<ui::Learnable<juce::Slider>*>(&child))
        knob->onLearnMenu = std::move(onMenu);
    else if (auto* strip = dynamic_cast<ui::Learnable<ui::ChoiceStrip>*>(&child))
        strip->onLearnMenu = std::move(onMenu);
    else if (auto* buttons = dynamic_cast<ui::Learnable<ui::PatternButtons>*>(&child))
        buttons->onLearnMenu = std::move(onMenu);
    else if (auto* button = dynamic_cast<ui::Learnable<juce::ToggleButton>*>(&child))
        button->onLearnMenu = std::move(onMenu);
    else
        return false;
    return true;
}

std::vector<juce::Component*> boundControls(MorvekPanel& panel)
{
    std::vector<juce::Component*> found;
    for (auto* child : panel.getChildren())
        if (morvek::paramIndex(child->getComponentID().toRawUTF8()) >= 0)
            found.push_back(child);
    return found;
}

// "text" of each item, "-text" when disabled, "+text" when ticked, "#text"
// for a header.
std::vector<juce::String> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<juce::String> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // The marks have a fixed precedence: header first, then disabled, then ticked. A disabled
        // item that is also ticked reads "-text", never "+text".
        items.push_back((item.isSectionHeader ? "#"
                         : !item.isEnabled    ? "-"
                         : item.isTicked      ? "+"
                                              : "") +
                        item.text);
    }
    return items;
}

} // namespace

TEST(MidiLearnMenu, MenuPressesOpenTheMenuAndNeverMoveTheControl)
{
    PanelRig rig;
    const auto controls = boundControls(rig.panel);
    // The count must equal `allParams`, so a parameter with no control on the panel, or an extra
    // bound child, fails here before any control is pressed.
    ASSERT_EQ(controls.size(), morvek::allParams().size());
    for (auto* control : controls)
    {
        const auto id = control->getComponentID();
        int opened = 0;
        ASSERT_TRUE(hookMenu(*control, [&] { ++opened; })) << id;
        auto& parameter = rig.parameter(id.toRawUTF8());
        // The value is set to the middle so that a drag could move it either way. It is then read
        // back rather than assumed to be 0.5.
        parameter.setValueNotifyingHost(0.5f);
        const float before = parameter.getValue();
        const auto centre = control->getLocalBounds().getCentre().toFloat();
        for (const auto mods :
             {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
              juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)})
        {
            // Each gesture is a full press: down near the corner, a drag 60 pixels above the
            // centre, then up. A control that took the drag as an edit would change the value
            // checked after the loop.
            control->mouseDown(mouseAt(*control, {2.0f, 2.0f}, mods));
            control->mouseDrag(mouseAt(*control, centre.translated(0.0f, -60.0f), mods));
            control->mouseUp(mouseAt(*control, {2.0f, 2.0f}, mods));
        }
        // Two gestures must give exactly two opens; opening on both down and up would count four.
        EXPECT_EQ(opened, 2) << id;
        EXPECT_EQ(parameter.getValue(), before) << id;
    }
}

TEST(MidiLearnMenu, ItemsFollowTheMappings)
{
    PanelRig rig;
    auto& overlay = rig.only<ui::MidiLearnOverlay>();
    auto& cutoff = *rig.panel.findChildWithID("cutoff");
    auto& mono = *rig.panel.findChildWithID("mono");
    // With no mappings the menu holds the upper-case parameter name as a header, the learn item
    // and a disabled forget-all item, with no per-control forget item.
    EXPECT_EQ(itemsOf(overlay.menuFor(cutoff)),
              (std::vector<juce::String>{"#CUTOFF", "Learn MIDI CC", "-Forget all MIDI mappings"}));

    // Mapping CC 74 adds a forget item naming the controller and "ch any", and forget-all becomes
    // enabled. The mono menu shows forget-all enabled too, because any mapping enables it on every
    // control.
    ASSERT_TRUE(rig.processor.midiLearn.map(74, "cutoff"));
    EXPECT_EQ(itemsOf(overlay.menuFor(cutoff)),
              (std::vector<juce::String>{"#CUTOFF", "Learn MIDI CC", "Forget MIDI CC (CC 74 ch any)",
                                         "Forget all MIDI mappings"}));
    EXPECT_EQ(itemsOf(overlay.menuFor(mono)),
              (std::vector<juce::String>{"#MONO", "Learn MIDI CC", "Forget all MIDI mappings"}));

    // Choosing learn for mono leaves mono waiting for a controller, and while it waits its learn
    // item is ticked.
    overlay.choose(ui::MidiLearnOverlay::learnItem, "mono");
    EXPECT_EQ(itemsOf(overlay.menuFor(mono))[1], "+Learn MIDI CC") << "ticked while waiting";
    overlay.choose(ui::MidiLearnOverlay::forgetItem, "cutoff");
    EXPECT_EQ(rig.processor.midiLearn.controllerFor("cutoff"), -1);
    ASSERT_TRUE(rig.processor.midiLearn.map(20, "glide"));
    ASSERT_TRUE(rig.processor.midiLearn.map(21, "resonance"));
    // Forget-all is chosen from the cutoff menu, yet it also clears the glide and resonance
    // mappings made just before.
    overlay.choose(ui::MidiLearnOverlay::forgetAllItem, "cutoff");
    EXPECT_FALSE(rig.processor.midiLearn.hasMappings());
}

TEST(MidiLearnMenu, AWaitingControlPulsesUntilItsControllerOrEscape)
{
    PanelRig rig;
    auto& overlay = rig.only<ui::MidiLearnOverlay>();
    auto& learn = rig.processor.midiLearn;
    auto& knob = *rig.panel.findChildWithID("cutoff");
    // The overlay covers the whole panel.
    EXPECT_EQ(overlay.getBounds(), rig.panel.getLocalBounds());
    rig.panel.setVisible(true);
    // `getComponentAt` finds nothing in a hidden component, so the panel is shown first. The hit
    // at (585, 205) must then land on the knob beneath the overlay.
    EXPECT_EQ(rig.panel.getComponentAt(585, 205), &knob) << "clicks reach the controls beneath";
    EXPECT_TRUE(overlay.ringArea().isEmpty());

    // The ring runs 5 pixels outside the knob on every side.
    const auto ring = knob.getBounds().expanded(5);
    const auto quiet = render(rig.panel);
    // Pixels of the band above the knob where the ring runs that differ from
    // `quiet`, whatever the phase of the pulse.
    const auto ringPixels = [&]
    {
        const auto now = render(rig.panel);
        int n = 0;
        // Only the band between the top of the ring and the top of the knob is scanned, across the
        // knob's width. A pixel counts when its colour distance from the quiet render exceeds 12.
        for (int y = ring.getY(); y < knob.getY(); ++y)
            for (int x = knob.getX(); x < knob.getRight(); ++x)
                n += distance(pixel(now, (float)x, (float)y), pixel(quiet, (float)x, (float)y)) > 12 ? 1 : 0;
        return n;
    };
    overlay.choose(ui::MidiLearnOverlay::learnItem, "cutoff");
    EXPECT_EQ(learn.learningParameter(), "cutoff");
    EXPECT_EQ(overlay.ringArea(), ring);
    EXPECT_GT(ringPixels(), 20) << "the ring shows above the knob";

    // A key other than Escape returns false, so the overlay lets it pass. Escape returns true,
    // ends the wait, empties the ring area and brings the band back to the quiet pixels.
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(learn.learningParameter(), "");
    EXPECT_TRUE(overlay.ringArea().isEmpty());
    EXPECT_EQ(ringPixels(), 0);

    overlay.choose(ui::MidiLearnOverlay::learnItem, "filter_mode");
    EXPECT_EQ(overlay.ringArea(), rig.panel.findChildWithID("filter_mode")->getBounds().expanded(5));
    juce::MidiBuffer midi;
    // The test sends CC 20 with value 127 on channel 3. `filter` takes the message from the buffer
    // and `dispatchPending` applies the result, and the wait ends only after both calls.
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 20, 127), 0);
    learn.filter(midi);
    learn.dispatchPending();
    EXPECT_TRUE(overlay.ringArea().isEmpty()) << "a controller ends the wait";
    // The learned controller also sets the value at once, so the full value 127 leaves filter_mode
    // at a real value of 3.
    EXPECT_EQ(rig.realValue("filter_mode"), 3.0f);
}
