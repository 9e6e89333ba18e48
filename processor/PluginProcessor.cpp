#include "processor/PluginProcessor.h"

#include "parameters/Parameters.h"

#include <cmath>
#include <utility>

namespace morvek
{

namespace
{
thread_local MorvekOneAudioProcessor* newestProcessor = nullptr;
}

MorvekOneAudioProcessor::MorvekOneAudioProcessor(EditorFactory editorFactory)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout()), presets(apvts, patterns),
      rawValues([this](const char* id) { return apvts.getRawParameterValue(id); }),
      makeEditor(std::move(editorFactory))
{
    presets.load(0);
    // What a hardware controller changes is no step of the panel's undo.
    midiLearn.onMoving = [this](bool moving) { panelUndo.setRecording(!moving); };
    keepMappingsAsDefault();
    newestProcessor = this;
    // Tools that load the plug-in without a message loop (JUCE's LV2 helper)
    // tell no host anything, and a timer there would outlive its thread.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    panelService.addListener(this);
    // Program 0 was loaded before JUCE's VST3 wrapper listened, so its edit
    // controller holds the parameters' defaults: a host that reads the values
    // back (Qtractor does before it saves, and applies them again after
    // restoring) would keep those. The values are told once the instance
    // plays, unless a state restore has told the host first.
    if (wrapperType == wrapperType_VST3)
    {
        valuesUntold = true;
        newInstanceUntold = true;
        addListener(this);
        startTimer(100);
    }
}

MorvekOneAudioProcessor::~MorvekOneAudioProcessor()
{
    stopTimer();
    removeListener(this);
    panelService.removeListener(this);
    if (newestProcessor == this)
        newestProcessor = nullptr;
}

MorvekOneAudioProcessor* MorvekOneAudioProcessor::newestOnThisThread() noexcept
{
    return newestProcessor;
}

juce::AudioProcessorValueTreeState::ParameterLayout MorvekOneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& def : allParams())
    {
        const juce::ParameterID pid{def.id, 1};
        const ParamDef* row = &def;
        switch (def.kind)
        {
            case ParamKind::Float:
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    pid, def.name, juce::NormalisableRange<float>(def.minValue, def.maxValue, 0.0f, def.skew),
                    def.defaultValue,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                        [row](float v, int) { return valueText(*row, v); })));
                break;
            case ParamKind::Int:
                layout.add(std::make_unique<juce::AudioParameterInt>(
                    pid, def.name, (int)def.minValue, (int)def.maxValue, (int)def.defaultValue,
                    juce::AudioParameterIntAttributes().withStringFromValueFunction(
                        [row](int v, int) { return valueText(*row, (float)v); })));
                break;
            case ParamKind::Choice:
            {
                juce::StringArray choices;
                choices.addTokens(def.choices, "|", "");
                layout.add(std::make_unique<juce::AudioParameterChoice>(pid, def.name, choices,
                                                                        (int)def.defaultValue));
                break;
            }
            case ParamKind::Bool:
                layout.add(
                    std::make_unique<juce::AudioParameterBool>(pid, def.name, def.defaultValue > 0.5f));
                break;
        }
    }
    return layout;
}

bool MorvekOneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void MorvekOneAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    engine.prepare(sampleRate, samplesPerBlock);
    hostClock.prepare(sampleRate);
    arpMidiOut.reset();
}

float MorvekOneAudioProcessor::rawValue(const char* id) const noexcept
{
    return rawValues.byId(id);
}

SynthParams MorvekOneAudioProcessor::snapshot() const noexcept
{
    return rawValues.snapshot();
}

const SynthParams& MorvekOneAudioProcessor::blockParams() noexcept
{
    if (rawValues.refresh(blockRaw))
        blockFields = ParameterValues::fields(blockRaw);
    return blockFields;
}

Transport MorvekOneAudioProcessor::readTransport(juce::AudioPlayHead* playHead)
{
    return reportedTransport(playHead).value_or(Transport{});
}

std::optional<Transport> MorvekOneAudioProcessor::reportedTransport(juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return std::nullopt;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return std::nullopt;
    Transport t;
    if (const auto bpm = position->getBpm())
    {
        t.hasBpm = true;
        t.bpm = *bpm;
    }
    if (const auto ppq = position->getPpqPosition())
    {
        t.hasPpq = true;
        t.ppqPosition = *ppq;
    }
    t.playing = position->getIsPlaying();
    return t;
}

void MorvekOneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    played.store(true, std::memory_order_relaxed);
    const int n = buffer.getNumSamples();
    midiLearn.filter(midiMessages);
    keyboardState.processNextMidiBuffer(midiMessages, 0, n, true);
    const SynthParams& params = blockParams();
    const Transport transport = blockTransport(n);
    lastHostBpm.store(transport.hasBpm ? transport.bpm : 0.0, std::memory_order_relaxed);
    engine.setWheels(pitchWheel.load(), modWheel.load());
    buffer.clear();
    stepRecord.collect(midiMessages);
    // While a take records, the notes played sound as they are played.
    const bool recording = stepRecord.recording();
    if (recording)
    {
        recordingFields = params;
        recordingFields.arpOn = false;
    }
    const SynthParams& playing = recording ? recordingFields : params;
    if (buffer.getNumChannels() > 0)
        engine.process(buffer, midiMessages, playing, transport, patterns);
    // The host's buffer, reserved by its wrapper, carries the MIDI out.
    midiMessages.clear();
    if (buffer.getNumChannels() > 0)
        sendArpMidi(playing, transport, n, midiMessages);
}

void MorvekOneAudioProcessor::sendArpMidi(const SynthParams& params, const Transport& transport,
                                          int numSamples, juce::MidiBuffer& out) noexcept
{
    if (params.midiOut)
        arpMidiOut.write(engine.arpeggiator().events(), numSamples, Arpeggiator::tempo(params, transport),
                         engine.sampleRate(), out);
    else if (arpMidiOut.sounds())
        arpMidiOut.release(0, out);
}

Transport MorvekOneAudioProcessor::blockTransport(int numSamples)
{
    // Only JUCE's LV2 wrapper loses the position between the host's reports.
    if (wrapperType == wrapperType_LV2)
    {
        auto reported = entryReport.has_value() ? entryReport : reportedTransport(getPlayHead());
        entryReport.reset();
        return hostClock.next(reported, numSamples);
    }
    return readTransport(getPlayHead());
}

juce::AudioProcessorEditor* MorvekOneAudioProcessor::createEditor()
{
    return makeEditor ? makeEditor(*this) : nullptr;
}

int MorvekOneAudioProcessor::getNumPrograms()
{
    return PresetManager::numPrograms;
}
// A VST3 host reopening a session (Ardour does) chooses its remembered program
// on the new instance and then restores the saved state. Loaded at once, the
// program's values would go to the host as edits, which it plays back after
// the restore: the session would reopen with the plain program. So a program
// chosen before the instance has played waits a moment, and a state restore in
// that moment supersedes it. Once the instance plays, a chosen program loads at
// once.
void MorvekOneAudioProcessor::setCurrentProgram(int index)
{
    if (wrapperType != wrapperType_VST3 || played.load(std::memory_order_relaxed))
    {
        valuesUntold = false;
        presets.load(index);
        // Until the editor opens, JUCE's VST3 wrapper on Linux runs its
        // message loop on a thread of its own, and the host calls from its
        // own thread: the wrapper then hands the program's values to the
        // processing call alone, which Qtractor does not read them from, and
        // its edit controller keeps the old ones. They are told again from
        // the message loop.
        if (wrapperType == wrapperType_VST3 && !juce::MessageManager::existsAndIsCurrentThread())
        {
            newInstanceUntold = false;
            valuesUntold = true;
            startTimer(100);
        }
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        heldProgram = index;
    }
    startTimer(100);
}

int MorvekOneAudioProcessor::getCurrentProgram()
{
    const std::lock_guard<std::mutex> lock(heldLock);
    return heldProgram.has_value() ? juce::jlimit(0, PresetManager::numPrograms - 1, *heldProgram)
                                   : presets.current;
}

void MorvekOneAudioProcessor::timerCallback()
{
    deliverWaiting();
    if (!valuesUntold)
        stopTimer();
}

void MorvekOneAudioProcessor::deliverWaiting()
{
    loadHeldProgram();
    if (played.load(std::memory_order_relaxed))
        tellValues();
}

void MorvekOneAudioProcessor::loadHeldProgram()
{
    std::optional<int> program;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        program.swap(heldProgram);
    }
    if (!program.has_value())
        return;
    valuesUntold = false;
    presets.load(*program);
}

// JUCE's VST3 wrapper passes a value told on the message thread to its edit
// controller, where hosts read it, and to the host as an edit.
void MorvekOneAudioProcessor::tellValues()
{
    if (!valuesUntold.exchange(false))
        return;
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners(param->getValue());
}

void MorvekOneAudioProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int, float)
{
    if (newInstanceUntold.exchange(false))
        valuesUntold = false;
}

void MorvekOneAudioProcessor::dropHeldProgram()
{
    valuesUntold = false;
    const std::lock_guard<std::mutex> lock(heldLock);
    heldProgram.reset();
}

// JUCE's VST3 wrapper moves its program parameter to the current program and
// asks the host to read every value again; a host that re-applies the values
// it read after a restore (Qtractor does) would otherwise load the program
// that parameter held before.
void MorvekOneAudioProcessor::programChanged()
{
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
}

const juce::String MorvekOneAudioProcessor::getProgramName(int index)
{
    return juce::String(presets.program(index).name);
}

} // namespace morvek
