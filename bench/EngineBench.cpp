#include "engine/SynthEngine.h"

#include <benchmark/benchmark.h>

static void BM_EngineSilentBlock(benchmark::State& state)
{
    morvek::SynthEngine engine;
    engine.prepare(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    morvek::SynthParams params;
    morvek::Transport transport;
    morvek::StepPattern pattern;
    for (auto _ : state)
        engine.process(buffer, midi, params, transport, pattern);
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_EngineSilentBlock);
