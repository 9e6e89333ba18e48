/*
 * Times the effects chain alone on a fixed stereo noise mix, and the whole engine holding an
 * eight-note chord, each once with the chain's channels run one after the other and once in lanes.
 * Every benchmark reports a per-sample figure through one shared helper, which counts the shared
 * 512-sample block per iteration.
 */
#include "bench/HeldChord.h"
#include "engine/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
constexpr int blockSize = 512;

// Forces all four effect switches on at once through the chained assignment, and gives delay
// feedback and the delay and reverb mixes fixed values.
morvek::SynthParams everyEffectOn()
{
    morvek::SynthParams p;
    p.odOn = p.fuzzOn = p.dlyOn = p.revOn = true;
    p.dlyFb = 0.6f;
    p.dlyMix = 0.5f;
    p.revMix = 0.5f;
    return p;
}

void fillWithNoise(std::vector<float>& v, uint32_t seed)
{
    for (auto& x : v)
    {
        // Linear congruential step that wraps modulo 2^32; the top 24 bits divided by 2^23 give 0
        // up to just under 2, so x spans -0.5 to just under 0.5, e.g. seed >> 8 = 8388608 gives 0.
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * ((float)(seed >> 8) / 8388608.0f - 1.0f);
    }
}

void setNanosecondsPerSample(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * blockSize);
    // kIsRate with kInvert turns samples per second into seconds per sample.
    state.counters["per_sample"] = benchmark::Counter(
        (double)state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The effects chain and master stage alone, on a stereo noise mix; range(0)
// 1 runs the chain's channels in lanes, 0 one after the other.
void effectsChain(benchmark::State& state, const morvek::SynthParams& params)
{
    juce::ScopedNoDenormals noDenormals;
    morvek::EffectsChain chain;
    chain.setLanes(state.range(0) != 0, true);
    chain.prepare(48000.0);
    std::vector<float> mixL(blockSize), mixR(blockSize);
    fillWithNoise(mixL, 1);
    fillWithNoise(mixR, 2);
    juce::AudioBuffer<float> buffer(2, blockSize);
    const morvek::Transport transport;
    for (auto _ : state)
    {
        chain.process(mixL.data(), mixR.data(), buffer.getWritePointer(0), buffer.getWritePointer(1), true,
                      blockSize, params, transport);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    setNanosecondsPerSample(state);
}
} // namespace

static void BM_EffectsChainAllOn(benchmark::State& state)
{
    effectsChain(state, everyEffectOn());
}
BENCHMARK(BM_EffectsChainAllOn)->ArgName("lanes")->Arg(0)->Arg(1);

static void BM_EffectsChainTubeOnly(benchmark::State& state)
{
    // Default parameters: none of the four effect switches is forced on here.
    effectsChain(state, morvek::SynthParams{});
}
BENCHMARK(BM_EffectsChainTubeOnly)->ArgName("lanes")->Arg(0)->Arg(1);

// The whole engine with eight voices holding a chord, every effect on;
// range(0) as above.
static void BM_EngineEightVoicesAllEffects(benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    morvek::SynthEngine engine;
    engine.effects().setLanes(state.range(0) != 0, true);
    engine.prepare(48000.0, blockSize);
    const morvek::SynthParams params = everyEffectOn();
    benchsupport::timeHeldChord(state, engine, params, {36, 43, 48, 52, 55, 60, 64, 67}, blockSize);
    state.counters["voices"] = (double)engine.voices().soundingVoices();
    setNanosecondsPerSample(state);
}
BENCHMARK(BM_EngineEightVoicesAllEffects)->ArgName("lanes")->Arg(0)->Arg(1);
