#include "bench/HeldChord.h"
#include "engine/SynthEngine.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 512;

// Reports the time per output sample next to the time per block.
void countSamples(benchmark::State& state)
{
    state.counters["per_sample"] = benchmark::Counter(
        (double)state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole engine at default parameters, holding a chord of `voices` notes so
// that that many voices sound in every block. Denormals are flushed as in the
// audio callback.
void engineHoldingChord(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int voices = (int)state.range(0);
    morvek::SynthEngine engine;
    engine.prepare(48000.0, blockSize);
    std::vector<int> notes;
    for (int i = 0; i < voices; ++i)
        notes.push_back(48 + 3 * i);
    benchsupport::timeHeldChord(state, engine, morvek::SynthParams{}, notes, blockSize);
    countSamples(state);
}
} // namespace

BENCHMARK(engineHoldingChord)->Arg(0)->Arg(1)->Arg(8)->ArgName("voices");
