#pragma once

#include "engine/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace benchsupport
{
// Starts the notes in one block, then times blocks of `blockSize` samples
// while they are held, with no MIDI: the engine's steady state.
inline void timeHeldChord(benchmark::State& state, morvek::SynthEngine& engine,
                          const morvek::SynthParams& params, const std::vector<int>& notes, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    const morvek::Transport transport;
    const morvek::LivePatterns pattern;

    juce::MidiBuffer chord;
    for (const int note : notes)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    buffer.clear();
    engine.process(buffer, chord, params, transport, pattern);

    const juce::MidiBuffer none;
    for (auto _ : state)
    {
        buffer.clear();
        engine.process(buffer, none, params, transport, pattern);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
} // namespace benchsupport
