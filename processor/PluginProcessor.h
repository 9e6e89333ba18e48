#pragma once

#include "engine/SynthEngine.h"
#include "parameters/Parameters.h"
#include "presets/PresetManager.h"
#include "processor/HostClock.h"
#include "processor/MidiLearn.h"
#include "processor/PanelService.h"
#include "processor/PanelUndo.h"
#include "processor/SoundSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace morvek
{

// The object the host talks to: parameters, audio callback, programs and state.
// Threads: prepareToPlay, processBlock and releaseResources run on the audio
// thread; everything else (programs, state, editor) on the message thread.
class MorvekOneAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    MorvekOneAudioProcessor();
    ~MorvekOneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "morvek one"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    double getTailLengthSeconds() const override { return 3.0; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Restores a state block as setStateInformation does; false, with
    // nothing changed, when the bytes are not a state block of this plug-in.
    bool restoreState(const void* data, int sizeInBytes);

    // The live sound as the state holds it (every value, the pattern, the
    // program number), and the live sound made from such a tree.
    juce::ValueTree soundState();
    void applySoundState(const juce::ValueTree& state);

    // Current real value of a parameter by ID; 0 for an unknown ID. Any thread.
    float rawValue(const char* id) const noexcept;

    // The block's parameter snapshot, as the audio callback takes it.
    SynthParams snapshot() const noexcept;

    // What the engine publishes for the editor, each value loaded atomically. Any thread.
    float tubeHeat() const noexcept { return engine.tubeHeat.load(); }
    float outputLevel() const noexcept { return engine.outLevel.load(); }
    int arpStep() const noexcept { return engine.arp.currentStep.load(); }
    // The scope ring: where the next sample goes, and the sample at any index (wrapped).
    int scopeWrite() const noexcept { return engine.scopeWrite.load(); }
    float scopeSample(int index) const noexcept
    {
        constexpr int size = SynthEngine::scopeSize;
        return engine.scope[(size_t)((index % size + size) % size)].load();
    }

    // The host transport of this block, or the defaults without a play head.
    static Transport readTransport(juce::AudioPlayHead* playHead);
    // The transport the play head reports for this block, if it reports one.
    static std::optional<Transport> reportedTransport(juce::AudioPlayHead* playHead);

    // The LV2 entry's reading of the host's time:Position for the next block,
    // where JUCE's wrapper reads only part of it. Audio thread.
    void reportHostPosition(const Transport& position) noexcept { entryReport = position; }

    // The processor constructed last on the calling thread and still alive: how
    // the LV2 entry finds the instance JUCE's wrapper has just made. Any thread.
    static MorvekOneAudioProcessor* newestOnThisThread() noexcept;

    // Where the standalone keeps its controller mappings between sessions:
    // beside the user bank. Message thread.
    static juce::File midiMappingsFile();

    juce::AudioProcessorValueTreeState apvts;
    MidiLearn midiLearn{apvts};
    StepPattern pattern;
    PresetManager presets;
    // The panel's undo history; here so that it outlives the editor.
    PanelUndo panelUndo{*this, pattern, presets};
    // A and B, each a whole sound as the state holds one.
    SoundSlots soundSlots{[this] { return soundState(); },
                          [this](const juce::ValueTree& s) { applySoundState(s); }};
    // What the panel does with the programs, the pattern and the history.
    PanelService panelService{presets, pattern, panelUndo, soundSlots};
    SynthEngine engine;
    juce::MidiKeyboardState keyboardState;
    ParameterValues rawValues;
    std::atomic<float> pitchWheel{0.0f};
    std::atomic<float> modWheel{0.0f};
    // The length of the panel's MIDI export in bars; kept here so that a
    // reopened panel shows it again. Message thread only.
    int midiTileBars = 4;

private:
    // The standalone starts with the mappings file's mappings and rewrites
    // the file whenever they change; plug-ins keep them in their state only.
    void keepMappingsAsDefault();

    // The transport this block plays to. Audio thread.
    Transport blockTransport(int numSamples);

    // A program the host chose before this instance played, and its loading.
    // Message thread.
    void timerCallback() override;
    void loadHeldProgram();
    void dropHeldProgram();
    std::mutex heldLock;
    std::optional<int> heldProgram;
    std::atomic<bool> played{false};

    HostClock hostClock;
    std::optional<Transport> entryReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvekOneAudioProcessor)
};

} // namespace morvek
