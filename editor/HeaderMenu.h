#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace morvek::ui
{

// The small menu button beside SAVE: undo and redo of the panel's changes,
// and the preset files (a program to or from a ".morvek" file, the user bank
// to or from a file). Files are chosen with asynchronous file choosers; an
// import asks for its slot, never writes over a stored slot without asking,
// and takes nothing from a file it cannot read fully. What each item does is
// the processor's panel service's; the menu chooses files, asks and tells.
// Message thread only.
class HeaderMenu : public juce::TextButton
{
public:
    enum Item
    {
        undoItem = 1,
        redoItem,
        exportProgramItem,
        importProgramItem,
        exportBankItem,
        importBankItem,
        importMidiItem
    };

    // `selectedSlot` gives the slot (1..100) the panel's selector shows.
    HeaderMenu(MorvekOneAudioProcessor& processor, std::function<int()> selectedSlot);
    ~HeaderMenu() override;

    // The menu as it opens now: "Undo Cutoff" and "Redo ..." as the history
    // stands, then the four file items and the MIDI import.
    juce::PopupMenu menu() const;
    void perform(int item);

    // The steps after a file is chosen.
    void exportProgramTo(const juce::File& file);
    void importProgramFrom(const juce::File& file);
    void exportBankTo(const juce::File& file);
    void importBankFrom(const juce::File& file);
    // A MIDI file into the pattern being edited and those after it; a take
    // under way ends first. Told only when something was left out or nothing
    // could be read: the grid shows the rest.
    void importMidiFrom(const juce::File& file);

    // How the user is told and asked; dialogs by default, replaced by tests.
    std::function<void(const juce::String& title, const juce::String& message)> tell;
    std::function<void(const juce::String& question, std::function<void(bool)> answer)> confirm;
    std::function<void(int offered, std::function<void(int slotNumber)> chosen)> chooseSlot;

private:
    void clicked() override;
    void chooseFile(const juce::String& title, bool saving, const juce::File& proposed,
                    std::function<void(const juce::File&)> then, const juce::String& patterns = {});
    void importInto(PresetData program, int slotNumber);
    void import(PresetData program, int slotNumber);
    void askSlot(int offered, std::function<void(int)> chosen);

    MorvekOneAudioProcessor& processor;
    PanelService& service;
    std::function<int()> selectedSlot;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> slotDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderMenu)
};

} // namespace morvek::ui
