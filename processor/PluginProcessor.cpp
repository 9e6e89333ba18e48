#include "PluginProcessor.h"

#include "Parameters.h"
#include "editor/PluginEditor.h"

#include <cmath>

using namespace morvek;

namespace
{
thread_local MorvekOneAudioProcessor* newestProcessor = nullptr;
}

MorvekOneAudioProcessor::MorvekOneAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "PARAMETERS", createParameterLayout()), presets(apvts, pattern)
{
    for (const auto& def : allParams())
        rawPtrs.push_back(apvts.getRawParameterValue(def.id));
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

MorvekOneAudioProcessor* MorvekOneAudioProcessor::newestOnThisThread() noexcept { return newestProcessor; }

juce::AudioProcessorValueTreeState::ParameterLayout MorvekOneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& def : allParams())
    {
        const juce::ParameterID pid{def.id, 1};
        const juce::String id{def.id};
        switch (def.kind)
        {
            case Float:
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    pid, def.name, juce::NormalisableRange<float>(def.minValue, def.maxValue, 0.0f, def.skew),
                    def.defaultValue,
                    juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                        [id](float v, int) { return fmt(v, id); })));
                break;
            case Int:
                layout.add(std::make_unique<juce::AudioParameterInt>(
                    pid, def.name, (int) def.minValue, (int) def.maxValue, (int) def.defaultValue,
                    juce::AudioParameterIntAttributes().withStringFromValueFunction(
                        [id](int v, int) { return fmt((float) v, id); })));
                break;
            case Choice:
            {
                juce::StringArray choices;
                choices.addTokens(def.choices, "|", "");
                layout.add(std::make_unique<juce::AudioParameterChoice>(pid, def.name, choices,
                                                                        (int) def.defaultValue));
                break;
            }
            default:
                layout.add(std::make_unique<juce::AudioParameterBool>(pid, def.name, def.defaultValue > 0.5f));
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
    const int i = paramIndex(id);
    return i < 0 ? 0.0f : rawPtrs[(size_t) i]->load();
}

namespace
{
// A non-finite value from a host rounds to nothing meaningful: it plays the
// field's default instead.
int roundedIndex(float v, int fallback) noexcept { return std::isfinite(v) ? (int) std::lround(v) : fallback; }
float roundedWhole(float v, float fallback) noexcept { return std::isfinite(v) ? (float) std::lround(v) : fallback; }
bool isOn(float v) noexcept { return v > 0.5f; }
} // namespace

SynthParams MorvekOneAudioProcessor::snapshot() const noexcept
{
    SynthParams p;
    auto idx = [this](const char* id, int32_t fallback) { return roundedIndex(rawValue(id), fallback); };
    auto whole = [this](const char* id, float fallback) { return roundedWhole(rawValue(id), fallback); };
    auto on = [this](const char* id) { return isOn(rawValue(id)); };

    p.osc1Wave = idx("osc1_wave", p.osc1Wave);
    p.osc2Wave = idx("osc2_wave", p.osc2Wave);
    p.osc3Wave = idx("osc3_wave", p.osc3Wave);
    p.osc1Oct = whole("osc1_oct", p.osc1Oct);
    p.osc2Semi = whole("osc2_semi", p.osc2Semi);
    p.osc3Semi = whole("osc3_semi", p.osc3Semi);
    p.osc2Fine = rawValue("osc2_fine");
    p.osc3Fine = rawValue("osc3_fine");
    p.osc1Level = rawValue("osc1_level");
    p.osc2Level = rawValue("osc2_level");
    p.osc3Level = rawValue("osc3_level");
    p.subLevel = rawValue("sub_level");
    p.noiseLevel = rawValue("noise_level");
    p.pulseWidth = rawValue("pulse_width");
    p.uniDetune = rawValue("uni_detune");
    p.glide = rawValue("glide");
    p.velSens = rawValue("vel_sens");
    p.mono = on("mono");
    p.cutoff = rawValue("cutoff");
    p.resonance = rawValue("resonance");
    p.envAmt = rawValue("env_amt");
    p.keyTrack = rawValue("key_track");
    p.filterDrive = rawValue("filter_drive");
    p.filterMode = idx("filter_mode", p.filterMode);
    p.fAttack = rawValue("f_attack");
    p.fDecay = rawValue("f_decay");
    p.fSustain = rawValue("f_sustain");
    p.fRelease = rawValue("f_release");
    p.aAttack = rawValue("a_attack");
    p.aDecay = rawValue("a_decay");
    p.aSustain = rawValue("a_sustain");
    p.aRelease = rawValue("a_release");
    p.lfo1Shape = idx("lfo1_shape", p.lfo1Shape);
    p.lfo1Dest = idx("lfo1_dest", p.lfo1Dest);
    p.lfo2Shape = idx("lfo2_shape", p.lfo2Shape);
    p.lfo2Dest = idx("lfo2_dest", p.lfo2Dest);
    p.lfo1Rate = rawValue("lfo1_rate");
    p.lfo1Depth = rawValue("lfo1_depth");
    p.lfo2Rate = rawValue("lfo2_rate");
    p.lfo2Depth = rawValue("lfo2_depth");
    p.tubeDrive = rawValue("tube_drive");
    p.tubeWarmth = rawValue("tube_warmth");
    p.arpOn = on("arp_on");
    p.arpLatch = on("arp_latch");
    p.arpSync = on("arp_sync");
    p.arpPattern = on("arp_pattern");
    p.arpMode = idx("arp_mode", p.arpMode);
    p.arpRate = idx("arp_rate", p.arpRate);
    p.arpOct = idx("arp_oct", p.arpOct);
    p.arpGate = rawValue("arp_gate");
    p.arpSwing = rawValue("arp_swing");
    p.arpBpm = rawValue("arp_bpm");
    p.odOn = on("fx_od_on");
    p.fuzzOn = on("fx_fuzz_on");
    p.dlyOn = on("fx_dly_on");
    p.revOn = on("fx_rev_on");
    p.odDrive = rawValue("fx_od_drive");
    p.odTone = rawValue("fx_od_tone");
    p.fuzzGain = rawValue("fx_fuzz_gain");
    p.fuzzLevel = rawValue("fx_fuzz_level");
    p.dlyTime = rawValue("fx_dly_time");
    p.dlyFb = rawValue("fx_dly_fb");
    p.dlyMix = rawValue("fx_dly_mix");
    p.dlySync = idx("fx_dly_sync", p.dlySync);
    p.revSize = rawValue("fx_rev_size");
    p.revDamp = rawValue("fx_rev_damp");
    p.revMix = rawValue("fx_rev_mix");
    p.masterVol = rawValue("master_vol");
    return p;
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
    return new MorvekOneAudioProcessorEditor(*this);
}

int MorvekOneAudioProcessor::getNumPrograms() { return PresetManager::numPrograms; }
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
    return heldProgram.has_value() ? juce::jlimit(0, PresetManager::numPrograms - 1, *heldProgram) : presets.current;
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MorvekOneAudioProcessor(); }
