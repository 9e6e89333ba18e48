#pragma once

#include "engine/SynthEngine.h"
#include "engine/sequencer/ArpMidiOut.h"
#include "parameters/Parameters.h"
#include "presets/FileResult.h"
#include "presets/PresetManager.h"
#include "processor/HostClock.h"
#include "processor/MidiLearn.h"
#include "processor/PanelService.h"
#include "processor/PanelUndo.h"
#include "processor/SoundSlots.h"
#include "processor/StepRecordSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace morvek
{

// The object the host talks to: parameters, audio callback, programs and state.
// Threads: prepareToPlay, processBlock and releaseResources run on the audio
// thread; everything else (programs, state, editor) on the message thread.
class MorvekOneAudioProcessor : public juce::AudioProcessor,
                                private juce::Timer,
                                private PanelService::Listener,
                                private juce::AudioProcessorListener
{
public:
    // The panel lies above this layer: the plug-in's entry point (plugin/)
    // hands in how to make it. A processor made without one (tests, the offline
    // renderer) opens no panel.
    using EditorFactory = std::function<juce::AudioProcessorEditor*(MorvekOneAudioProcessor&)>;

    explicit MorvekOneAudioProcessor(EditorFactory editorFactory = {});
    ~MorvekOneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "morvek one"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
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

    // Restores a state block as setStateInformation does; failed, with
    // nothing changed, when the bytes are not a state block of this plug-in.
    FileResult restoreState(const void* data, int sizeInBytes);

    // The live sound as the state holds it (every value, the pattern, the
    // program number), and the live sound made from such a tree.
    juce::ValueTree soundState();
    void applySoundState(const juce::ValueTree& state);

    // Current real value of a parameter by ID; 0 for an unknown ID. Any thread.
    float rawValue(const char* id) const noexcept;

    // The block's parameter snapshot, as the audio callback takes it.
    SynthParams snapshot() const noexcept;

    // What the engine publishes for the editor, each value loaded atomically. Any thread.
    float tubeHeat() const noexcept { return engine.readout().tubeHeat.load(); }
    float outputLevel() const noexcept { return engine.readout().outLevel.load(); }
    int arpStep() const noexcept { return engine.readout().arpStep.load(); }
    // The host's tempo in the last block, or 0 when the host gave none.
    double hostTempo() const noexcept { return lastHostBpm.load(std::memory_order_relaxed); }
    // The scope ring: where the next sample goes, and the sample at any index (wrapped).
    int scopeWrite() const noexcept { return engine.readout().scopeWrite.load(); }
    float scopeSample(int index) const noexcept
    {
        constexpr int size = EngineReadout::scopeSize;
        return engine.readout().scope[(size_t)((index % size + size) % size)].load();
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

    // Loads a program the host chose before the instance played, and tells a
    // new instance's values once it has played, as the timer does a moment
    // after either begins to wait; public so that a test can tick it.
    // Message thread.
    void deliverWaiting();

    // Where the standalone keeps its controller mappings between sessions:
    // beside the user bank. Message thread.
    static juce::File midiMappingsFile();

    juce::AudioProcessorValueTreeState apvts;
    MidiLearn midiLearn{apvts};
    LivePatterns patterns;
    PresetManager presets;
    // The panel's undo history; here so that it outlives the editor.
    PanelUndo panelUndo{*this, patterns, presets};
    // A and B, each a whole sound as the state holds one.
    SoundSlots soundSlots{[this] { return soundState(); },
                          [this](const juce::ValueTree& s) { applySoundState(s); }};
    // What the panel does with the programs, the patterns and the history.
    PanelService panelService{presets, patterns, panelUndo, *apvts.getRawParameterValue("ptn_select"),
                              soundSlots};
    // The panel's REC: while it records, the arpeggiator rests and the notes
    // played go into the pattern.
    StepRecordSession stepRecord{patterns, panelService};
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

    // The parameter snapshot of this block, converted again only when some
    // value moved: most blocks play the values of the block before. Audio thread.
    const SynthParams& blockParams() noexcept;
    ParameterValues::Raw blockRaw{};
    SynthParams blockFields = ParameterValues::fields(blockRaw);
    // The snapshot with the arpeggiator resting, copied only while a take records.
    SynthParams recordingFields = blockFields;

    // The transport this block plays to. Audio thread.
    Transport blockTransport(int numSamples);

    // The block's MIDI out: the arpeggiator's notes while "midi_out" is on,
    // the end of every note sent when it goes off, else nothing. Audio thread.
    void sendArpMidi(const SynthParams& params, const Transport& transport, int numSamples,
                     juce::MidiBuffer& out) noexcept;
    ArpMidiOut arpMidiOut;

    // What waits for the instance to play: a program the host chose, and
    // values the host has not heard yet (a new instance's, or those of a
    // program the host chose from outside JUCE's message thread). A state
    // restore supersedes both. Message thread, but for the flag.
    void timerCallback() override;
    void loadHeldProgram();
    void tellValues();
    void dropHeldProgram();
    std::mutex heldLock;
    std::optional<int> heldProgram;
    std::atomic<bool> valuesUntold{false};
    std::atomic<bool> played{false};
    // A new instance's values are not told once the host or the user has
    // moved any parameter: the host then drives its own view, and telling
    // stale values from JUCE's thread would race its automation. Any thread.
    std::atomic<bool> newInstanceUntold{false};
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails&) override
    {
    }

    // Keeps the host's program parameter on the program that plays.
    void programChanged() override;

    HostClock hostClock;
    std::optional<Transport> entryReport;
    std::atomic<double> lastHostBpm{0.0};

    EditorFactory makeEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvekOneAudioProcessor)
};

} // namespace morvek
