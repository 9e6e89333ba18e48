/*
 * Supplies a fixture that owns a temporary bank folder, a processor and that processor's panel.
 * They are declared in that order, so the bank exists before the processor is built and the panel
 * is built last, from the finished processor. The lookups search only the panel's direct children.
 * realValue and setReal convert between a parameter's normalized 0 to 1 value and its real range.
 */
#pragma once

// Shared by the panel tests: a processor on a temporary user bank with its
// panel, and lookups of the panel's children.

#include "editor/MorvekPanel.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/TempBankFolder.h"

#include <vector>

namespace morvek::ui
{

namespace paneltest
{

struct PanelRig
{
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
    MorvekPanel panel{processor};

    juce::RangedAudioParameter& parameter(const char* id) { return *processor.apvts.getParameter(id); }

    float realValue(const char* id)
    {
        auto& p = parameter(id);
        return p.convertFrom0to1(p.getValue());
    }

    void setReal(const char* id, float value)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(value));
    }

    // Returns nullptr when no child has the id or when that child is not a T.
    template <class T> T* bound(const char* id) { return dynamic_cast<T*>(panel.findChildWithID(id)); }

    template <class T> std::vector<T*> all()
    {
        std::vector<T*> found;
        for (auto* child : panel.getChildren())
            if (auto* typed = dynamic_cast<T*>(child))
                found.push_back(typed);
        return found;
    }

    template <class T> T& only()
    {
        const auto found = all<T>();
        // Records a failure when the count is not exactly one, but still returns the first match.
        EXPECT_EQ(found.size(), 1u);
        return *found.front();
    }

    // Matches on the component name. On a miss it records a failure and returns the first button,
    // so that the caller can go on.
    juce::Button& button(const juce::String& name)
    {
        for (auto* b : all<juce::Button>())
            if (b->getName() == name)
                return *b;
        ADD_FAILURE() << "no button " << name;
        return *all<juce::Button>().front();
    }

    // Calls onClick directly, without any mouse handling.
    void click(const juce::String& name) { button(name).onClick(); }
    juce::String nameField() { return only<juce::TextEditor>().getText(); }
    int selectedSlot() { return only<juce::ComboBox>().getSelectedId(); }
};

} // namespace paneltest

} // namespace morvek::ui
