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
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout()), presets(apvts, pattern),
      rawValues([this](const char* id) { return apvts.getRawParameterValue(id); }),
      makeEditor(std::move(editorFactory))
{
    presets.load(0);
    // What a hardware controller changes is no step of the panel's undo.
    midiLearn.onMoving = [this](bool moving) { panelUndo.setRecording(!moving); };
    keepMappingsAsDefault();
    newestProcessor = this;
}

MorvekOneAudioProcessor::~MorvekOneAudioProcessor()
{
    stopTimer();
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
}

float MorvekOneAudioProcessor::rawValue(const char* id) const noexcept
{
    return rawValues.byId(id);
}

SynthParams MorvekOneAudioProcessor::snapshot() const noexcept
{
    return rawValues.snapshot();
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
    const SynthParams params = snapshot();
    const Transport transport = blockTransport(n);
    engine.wheelBend = pitchWheel.load();
    engine.wheelMod = modWheel.load();
    buffer.clear();
    if (buffer.getNumChannels() > 0)
        engine.process(buffer, midiMessages, params, transport, pattern);
    midiMessages.clear();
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
        presets.load(index);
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
    stopTimer();
    loadHeldProgram();
}

void MorvekOneAudioProcessor::loadHeldProgram()
{
    std::optional<int> program;
    {
        const std::lock_guard<std::mutex> lock(heldLock);
        program.swap(heldProgram);
    }
    if (program.has_value())
        presets.load(*program);
}

void MorvekOneAudioProcessor::dropHeldProgram()
{
    const std::lock_guard<std::mutex> lock(heldLock);
    heldProgram.reset();
}

const juce::String MorvekOneAudioProcessor::getProgramName(int index)
{
    return juce::String(presets.program(index).name);
}

} // namespace morvek
