#pragma once

#include "processor/ArpMidiExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace morvek::ui
{

// The sequencer's MIDI tile. Dragged out of the window it drops the arpeggio
// as a Standard MIDI File (an external file drag: XDND on X11); a click cycles
// its length through 1, 2, 4 and 8 bars, which it shows; its right-click menu
// saves the file where the user chooses. The file is computed when it is
// asked for, on the message thread. Message thread only.
class MidiTile : public juce::Component
{
public:
    using Exporter = std::function<ArpExport(int bars)>;

    // `bars` holds the length; it outlives the tile, so a reopened panel keeps it.
    MidiTile(Exporter exporter, int& bars);
    ~MidiTile() override;

    // The next length after `bars` in the cycle 1, 2, 4, 8, 1, ...
    static int nextLength(int bars) noexcept;

    // Writes the file of the current length into the drag folder, under its
    // own name; returns it, or a file that does not exist when writing failed.
    juce::File writeDragFile() const;

    // Where dragged files are written: a folder of the system's temporary files.
    static juce::File dragFolder();

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    void startDrag();
    void showMenu();
    void saveAs();
    static void saveMidi(const juce::MidiFile& midi, const juce::File& target);

    Exporter exporter;
    int& bars;
    bool pressed = false;
    bool dragStarted = false;
    std::unique_ptr<juce::FileChooser> chooser;
    // Guards the callbacks of the drag and the chooser against a closed panel.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiTile)
};

} // namespace morvek::ui
