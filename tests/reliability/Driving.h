/*
 * Helpers for the reliability tests that drive a processor as a host would. They set parameters by
 * their real values through the parameter objects, and render whole blocks at 48 kHz with the
 * given MIDI only in the first block. Output gathers the peak level and whether every sample
 * stayed finite. chord supplies the notes to play, and activeVoices counts how many are still
 * sounding afterwards.
 */
#pragma once

// Driving the processor as a host does, for the reliability tests.

#include "parameters/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace morvek
{

namespace reliability
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Output
{
    float peak = 0.0f;
    // Sticky: one NaN or infinity anywhere keeps it false for the rest of the render.
    bool finite = true;

    void scan(const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                finite = finite && std::isfinite(x);
                peak = std::max(peak, std::fabs(x));
            }
    }
};

inline void setReal(MorvekOneAudioProcessor& processor, const char* id, float value)
{
    auto* param = processor.apvts.getParameter(id);
    // The real value is mapped to 0..1 by the parameter's own range, the form host automation
    // sends.
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// Every parameter at its table default, through the parameter objects.
inline void setDefaults(MorvekOneAudioProcessor& processor)
{
    for (const auto& def : morvek::allParams())
        setReal(processor, def.id, def.defaultValue);
}

// Renders `seconds` in blocks of blockSize, `midi` in the first block.
inline Output render(MorvekOneAudioProcessor& processor, double seconds, const juce::MidiBuffer& midi = {})
{
    Output out;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer blockMidi(midi);
    // Renders whole blocks only, rounded up. For example, 0.05 s is 2400 samples, so 10 blocks or
    // 2560 samples are rendered.
    for (int done = 0; done < (int)(seconds * sampleRate); done += blockSize)
    {
        // blockMidi holds the caller's events only for this first pass, because it is cleared
        // after each block.
        processor.processBlock(buffer, blockMidi);
        out.scan(buffer);
        blockMidi.clear();
    }
    return out;
}

inline juce::MidiBuffer chord(bool on)
{
    juce::MidiBuffer midi;
    // Four notes on channel 1, all at sample 0; the note-off version uses the same notes.
    for (int note : {48, 55, 60, 64})
        midi.addEvent(on ? juce::MidiMessage::noteOn(1, note, (juce::uint8)100)
                         : juce::MidiMessage::noteOff(1, note),
                      0);
    return midi;
}

inline int activeVoices(const MorvekOneAudioProcessor& processor)
{
    // Counts the voices whose active flag is set, across the engine's whole voice list.
    return (int)std::count_if(processor.engine.voices().begin(), processor.engine.voices().end(),
                              [](const auto& voice) { return voice.active; });
}

} // namespace reliability

} // namespace morvek
