#include "PluginProcessor.h"

#include "Parameters.h"
#include "editor/PluginEditor.h"

#include <cmath>

using namespace morvek;

MorvekOneAudioProcessor::MorvekOneAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout()), presets(apvts, pattern),
      rawValues([this](const char* id) { return apvts.getRawParameterValue(id); })
{
    presets.load(0);
}

MorvekOneAudioProcessor::~MorvekOneAudioProcessor() = default;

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
    Transport t;
    if (playHead == nullptr)
        return t;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return t;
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
    const int n = buffer.getNumSamples();
    keyboardState.processNextMidiBuffer(midiMessages, 0, n, true);
    const SynthParams params = snapshot();
    const Transport transport = readTransport(getPlayHead());
    engine.wheelBend = pitchWheel.load();
    engine.wheelMod = modWheel.load();
    buffer.clear();
    if (buffer.getNumChannels() > 0)
        engine.process(buffer, midiMessages, params, transport, pattern);
    midiMessages.clear();
}

juce::AudioProcessorEditor* MorvekOneAudioProcessor::createEditor()
{
    return new MorvekOneAudioProcessorEditor(*this);
}

int MorvekOneAudioProcessor::getNumPrograms()
{
    return PresetManager::numPrograms;
}
int MorvekOneAudioProcessor::getCurrentProgram()
{
    return presets.current;
}
void MorvekOneAudioProcessor::setCurrentProgram(int index)
{
    presets.load(index);
}

const juce::String MorvekOneAudioProcessor::getProgramName(int index)
{
    return juce::String(presets.program(index).name);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvekOneAudioProcessor();
}
