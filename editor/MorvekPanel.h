#pragma once

#include "editor/CachedLayer.h"
#include "editor/ChainEditor.h"
#include "editor/ChoiceStrip.h"
#include "editor/HeaderMenu.h"
#include "editor/LevelMeter.h"
#include "editor/MidiLearnMenu.h"
#include "editor/MidiTile.h"
#include "editor/MorvekLookAndFeel.h"
#include "editor/OledView.h"
#include "editor/PatternButtons.h"
#include "editor/PatternGeneratorView.h"
#include "editor/PatternTools.h"
#include "editor/ProgramBrowser.h"
#include "editor/StepGrid.h"
#include "editor/TubeBay.h"
#include "editor/Wheel.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

namespace morvek::ui
{

// One row of the panel's layout table (defined with the table).
struct PanelControl;

// The hardware-style front panel: one fixed 1200 x 730 layout of every knob,
// strip and switch, the header widgets, the step grid, the wheels, the
// on-screen keyboard and the preset controls. Laid out once at design size;
// the editor scales it. Bound controls carry their parameter ID as component
// ID. What its controls do with programs, the pattern and the undo history
// the processor's panel service does; the panel presents it and follows the
// service's program-change news. Message thread only.
class MorvekPanel : public juce::Component, private PanelService::Listener
{
public:
    static constexpr int width = 1200;
    static constexpr int height = 730;

    explicit MorvekPanel(MorvekOneAudioProcessor& processor);
    ~MorvekPanel() override;

    void paint(juce::Graphics& g) override;

    // Ctrl+Z undoes the last change made in the panel, Ctrl+Shift+Z redoes
    // it, Ctrl+F opens the program browser.
    bool keyPressed(const juce::KeyPress& key) override;

    // The three lines of the sequencer readout for the raw values of
    // arp_sync, arp_bpm and arp_pattern.
    static juce::StringArray readoutLines(float sync, float bpm, float pattern);

private:
    struct KnobUnit
    {
        Learnable<juce::Slider> slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };
    struct ToggleUnit
    {
        Learnable<juce::ToggleButton> button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    };

    void placeHeader();
    void placePresetControls();
    void wireActions();
    void addSoundControls();
    void placePatternButtons();
    void placePatternTools();
    void refreshPatternTools();
    PatternButtons::View sequencerView() const;
    void placeStepRecord();
    void showStepRecord();
    void addEffectsControls();
    void placeKeyboard();
    void placeLearnOverlay();
    void placeBrowser();
    void placeGenerator();
    void placeSoundSlots();
    void showSoundSlot();
    // The arrows step through the browser's filter when it narrows the
    // programs, and through all 200 otherwise.
    void stepProgram(int direction);

    void add(const PanelControl& control);
    void addKnob(const char* id, const juce::String& label, int x, int y, int size);
    void addStrip(const char* id, ChoiceStrip::Kind kind, bool vertical, juce::Rectangle<int> bounds,
                  juce::StringArray labels);
    void addToggle(const char* id, const juce::String& label, juce::Rectangle<int> bounds);

    static void section(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                        juce::Colour accent);
    void paintBackground(juce::Graphics& g) const;
    void paintHeader(juce::Graphics& g) const;
    void paintSections(juce::Graphics& g) const;
    void paintReadout(juce::Graphics& g) const;
    void paintKeyboardBed(juce::Graphics& g) const;

    void programChanged() override;
    void refreshPresetDisplay();
    void saveToSlot();

    MorvekOneAudioProcessor& processor;
    PanelService& service;
    MorvekLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<KnobUnit>> knobs;
    std::vector<std::unique_ptr<ChoiceStrip>> strips;
    std::vector<std::unique_ptr<ToggleUnit>> toggles;
    TubeBay tubeBay;
    OledView oled;
    LevelMeter meter;
    juce::TextEditor nameEditor;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton saveButton;
    juce::TextButton slotAButton;
    juce::TextButton slotBButton;
    juce::TextButton copySlotButton;
    juce::TextButton randomButton;
    juce::TextButton clearButton;
    juce::TextButton optionsButton;
    // Step recording: REC is the running instance's mode, not a parameter;
    // the watch keeps the button on the take, which may end by itself.
    struct Watch : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    juce::TextButton recButton;
    juce::TextButton restButton;
    Watch recordWatch;
    juce::ComboBox slotBox;
    HeaderMenu headerMenu;
    StepGrid stepGrid;
    PatternTools patternTools;
    ChainEditor chainEditor;
    PatternButtons* patternButtons = nullptr;
    MidiTile midiTile;
    Wheel pitchBendWheel;
    Wheel modulationWheel;
    juce::MidiKeyboardComponent keyboard;
    MidiLearnOverlay learnOverlay;
    ProgramBrowser browser;
    juce::TextButton generateButton;
    PatternGeneratorView generatorView;
    CachedLayer background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvekPanel)
};

} // namespace morvek::ui
