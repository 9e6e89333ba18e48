#pragma once

#include "engine/sequencer/PatternGenerator.h"
#include "engine/sequencer/StepPattern.h"
#include "presets/PresetFile.h"
#include "presets/PresetManager.h"
#include "processor/MidiPatternImport.h"
#include "processor/PanelUndo.h"
#include "processor/SoundSlots.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <vector>

namespace morvek
{

// What the panel's preset controls, header menu and pattern buttons do, kept
// beside the programs and the undo history so the panel only presents: a
// program load is one undo step, a slot is free while it holds no values,
// imports and exports go through the preset files' readers and writers, and
// whoever shows the current program is told when it changes.
// Threads: message thread only.
class PanelService : private juce::Timer
{
public:
    // Told after anything that may change the program shown or what the
    // programs hold: a load, a store, an import, an undo or redo here, and a
    // program the host chose or a state it restored.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void programChanged() = 0;
    };

    // The semitone offsets a random pattern draws from: mostly the root, then
    // octave and fifth, once each minor third, fourth and minor seventh.
    static constexpr int8_t randomNotes[] = {0, 0, 0, 12, 3, 5, 7, 10, 12, 0, 7};

    // `selectedPattern` is the "ptn_select" parameter's value: RANDOM and
    // CLEAR change the pattern selected for editing.
    PanelService(PresetManager& presets, LivePatterns& patterns, PanelUndo& undo,
                 const std::atomic<float>& selectedPattern, SoundSlots& slots);
    ~PanelService() override;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // Tells the listeners when the current program is not the one they were
    // last told of. A host's program change or state restore makes no call
    // here, and may come from any thread, so while anyone listens a timer
    // calls this; public so that a test can tick it.
    void noticeProgramChange();

    // Loads program `index` as one undo step named "Load <name>" that brings
    // back every value, the pattern and the program number.
    void loadProgram(int index);
    // The 200 programs form one ring: previous from 0 is 199, next from 199 is 0.
    void loadPreviousProgram();
    void loadNextProgram();
    // The program of user slot `slotNumber` (1..100), and the slot of a
    // program (0 for a factory preset).
    static int userProgram(int slotNumber);
    static int userSlot(int program);

    // Stores the current sound into user slot `slotNumber` under `name`, as
    // the preset manager's storeUser does, and passes its result on.
    juce::Result storeToSlot(int slotNumber, const juce::String& name);

    // A slot is free while it holds no values; a free slot is written
    // without asking.
    static bool isFree(const PresetData& slot);
    bool slotIsFree(int slotNumber) const;
    static int storedCount(const std::vector<PresetData>& slots);

    // The current sound, or the 100 user slots, written to `file`.
    juce::Result exportProgram(const juce::File& file) const;
    juce::Result exportBank(const juce::File& file) const;

    // The preset files' readers; on failure nothing is taken and the result
    // says why.
    static presetfile::ReadResult readProgram(const juce::File& file, PresetData& program);
    static presetfile::ReadResult readBank(const juce::File& file, std::vector<PresetData>& slots);

    // Stores `program` into user slot `slotNumber` and loads it as one undo
    // step; undo takes back the load, the stored slot stays. The result is
    // the store's: a failed write leaves the slot stored in memory only.
    juce::Result importProgram(PresetData program, int slotNumber);

    // Replaces the 100 user slots with `slots`, the bank there was kept as a
    // backup; on failure nothing changes.
    juce::Result importBank(std::vector<PresetData> slots);

    // RANDOM and CLEAR, each one undo step.
    void randomizePattern();
    void clearPattern();
    // GENERATE: the selected pattern written by the generator, and its
    // length set to the settings', as one undo step.
    void generatePattern(const generator::Settings& settings);

    // A MIDI file into the pattern selected for editing and those after it,
    // up to H, on the steps of "arp_rate" index `arpRate`: one undo step
    // named "Import MIDI". The message says what was written, or why nothing.
    struct ClipImport
    {
        bool ok = false;
        juce::String message;
        int droppedNotes = 0;
    };
    ClipImport importMidiClip(const juce::File& file, int arpRate);

    // The pattern selected for editing.
    int selectedPattern() const;

    // A pattern edit spread over several mouse events is one undo step.
    void beginPatternEdit();
    void endPatternEdit(const juce::String& name);

    // The pattern tools, on the pattern "Pattern" selects: each edit is one
    // undo step named for the menu ("Shift C left"), and an edit that
    // changes nothing makes none. The chain edits return false when the edit
    // cannot be made (the chain's editor says which in its header).
    void setPatternLength(int length);
    // The length alone, for a drag between beginPatternEdit and endPatternEdit.
    void writePatternLength(int length);
    void shiftPattern(int by);
    void rotatePatternNotes(int by);
    bool insertChainEntry(int position, int pattern);
    bool removeChainEntry(int position);
    bool moveChainEntry(int position, int by);

    // COPY keeps the edited pattern with its length; PASTE writes it over
    // the edited pattern. The copy lives as long as the processor, so a
    // reopened panel still pastes it.
    void copyPattern();
    bool canPaste() const { return clipboard.has_value(); }
    // The letter of the pattern copied, empty while nothing is.
    juce::String copiedName() const;
    void pastePattern();

    // A/B: the slot in use (0 for A, 1 for B), switching to the other one
    // and copying the one in use into the other, each one undo step.
    int soundSlot() const { return slots.active(); }
    void switchSoundSlot();
    void copySoundSlot();
    static juce::String slotName(int slot) { return slot == 0 ? "A" : "B"; }

    // Undo and redo of the panel's last change; false when there is none.
    bool undo();
    bool redo();

    // A fresh acid line: the four beat steps always sound, the others 70 % of
    // the time; accents, slides and notes drawn from `random` in a fixed
    // order, so a given seed always gives the same pattern.
    static Pattern drawRandomPattern(juce::Random& random);

    // Every step on at offset 0, no accent, no slide.
    static Pattern clearedPattern();

private:
    void timerCallback() override;
    void tellListeners();
    void changeSelectedPattern(const juce::String& name, const std::function<Pattern()>& make);
    void changePatterns(const juce::String& name, const std::function<void(PatternSet&)>& change);
    juce::String editedName() const;

    struct Clip
    {
        Pattern steps;
        int length = Pattern::numSteps;
        int from = 0;
    };

    PresetManager& presets;
    LivePatterns& patterns;
    PanelUndo& history;
    const std::atomic<float>& selected;
    SoundSlots& slots;
    std::vector<Listener*> listeners;
    int toldProgram = -1;
    std::optional<Clip> clipboard;
};

} // namespace morvek
