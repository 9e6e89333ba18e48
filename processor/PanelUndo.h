#pragma once

#include "engine/sequencer/StepPattern.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace morvek
{

// Undo and redo of the changes made in the panel, kept by the processor so
// the history outlives the editor. A parameter's change is taken from its
// gestures (begin to end, which the panel's knobs, strips and switches make
// around every edit); the pattern's edits, RANDOM, CLEAR and program loads
// are recorded by the panel through this class. Host automation, program
// changes from the host and MIDI make no gestures here and so are not
// recorded. Each change is one step, named for the menu ("Cutoff"); mouse
// wheel turns of one control in quick succession make one step. At most
// maxSteps steps are kept, the oldest dropped first.
// Threads: message thread only; gestures reported from another thread are
// not recorded.
class PanelUndo : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int maxSteps = 100;

    PanelUndo(juce::AudioProcessor& processor, LivePatterns& patterns, PresetManager& presets);
    ~PanelUndo() override;

    // Runs `edit` on the patterns (their steps, lengths or chain) and records
    // the change it made as one step.
    void changePattern(const juce::String& name, const std::function<void()>& edit);

    // A pattern edit spread over several mouse events: the pattern as it is
    // at begin, against the pattern at end, is one step.
    void beginPatternEdit();
    void endPatternEdit(const juce::String& name);

    // Runs `change` (a program load) and records every value, the pattern
    // and the program number before and after as one step.
    void changeSound(const juce::String& name, const std::function<void()>& change);

    // Performs `step` and records it as one step named `name`.
    void perform(juce::UndoableAction* step, const juce::String& name) { record(step, name, false); }

    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    juce::String undoName() const;
    juce::String redoName() const;

    // Drops the whole history.
    void clear();

    // While false, parameter gestures make no step: a hardware controller
    // moving a parameter through MIDI learn makes gestures as the panel does.
    void setRecording(bool recorded) { recording = recorded; }

    struct Sound
    {
        std::vector<float> values;
        PatternSet patterns;
        int program = 0;
    };

private:
    class ParameterStep;
    class PatternStep;
    class SoundStep;

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int index, bool starting) override;

    Sound captureSound() const;
    void restoreSound(const Sound& sound);
    void setParameter(int index, float value);
    void record(juce::UndoableAction* step, const juce::String& name, bool joinLast);

    juce::AudioProcessor& processor;
    LivePatterns& patterns;
    PresetManager& presets;
    juce::UndoManager manager{maxSteps, 1};
    std::vector<float> gestureStart;
    std::vector<juce::uint32> gestureStartMs;
    PatternSet patternsAtBegin;
    bool patternEditOpen = false;
    bool applying = false;
    bool recording = true;
    int lastGestureIndex = -1;
    juce::uint32 lastGestureEnd = 0;
};

} // namespace morvek
