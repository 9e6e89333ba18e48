#include "bench/HeldChord.h"
#include "engine/SynthEngine.h"
#include "engine/voice/VoiceSimd.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 256; // samples per iteration
constexpr double sampleRate = 48000.0;

// Every voice feature on: two saws with unison, a square osc 3, the sub and the noise.
morvek::SynthParams everyFeature()
{
    morvek::SynthParams p;
    p.uniDetune = 0.5f;
    p.osc3Level = 0.5f;
    p.subLevel = 0.4f;
    p.noiseLevel = 0.2f;
    p.aAttack = p.fAttack = 0.001f;
    return p;
}

// Time per output sample (all voices together), and how many seconds of audio
// at 48 kHz one second of this processor renders: the realtime factor.
void countSamples(benchmark::State& state)
{
    const double samples = (double)state.iterations() * blockSize;
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_48k"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

bool choosePath(benchmark::State& state, morvek::VoicePath path)
{
    if (morvek::voicePathAvailable(path))
        return true;
    state.SkipWithError("this processor cannot run the path");
    return false;
}

// The voices alone, held in their sustain, rendered in the engine's 16-sample
// sub-blocks; range(0) is the path (1 scalar, 2 SSE2, 3 AVX2), range(1) the
// number of voices.
void BM_VoicesEveryFeature(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto path = (morvek::VoicePath)state.range(0);
    if (!choosePath(state, path))
        return;
    const float fs = (float)sampleRate;
    const morvek::SynthParams params = everyFeature();
    const morvek::BlockCoefs coefs = morvek::SynthEngine::blockCoefs(params, fs);
    morvek::VoiceCtx ctx;
    ctx.params = &params;
    ctx.sampleRate = fs;
    ctx.ampAttack = coefs.ampAttack;
    ctx.ampDecay = coefs.ampDecay;
    ctx.ampRelease = coefs.ampRelease;
    ctx.filtAttack = coefs.filtAttack;
    ctx.filtDecay = coefs.filtDecay;
    ctx.filtRelease = coefs.filtRelease;
    ctx.numSamples = morvek::SynthEngine::maxSubBlock;

    morvek::Voice voices[morvek::SynthEngine::numVoices];
    for (int i = 0; i < (int)state.range(1); ++i)
    {
        morvek::Voice& v = voices[i];
        v.active = v.gate = true;
        v.note = 36 + 5 * i;
        v.freq = v.targetFreq = 65.4f * (float)(i + 1);
        v.ampStage = v.filtStage = morvek::Attack;
    }
    unsigned seed = 1;
    float left[blockSize] = {}, right[blockSize] = {};
    for (auto _ : state)
    {
        for (int pos = 0; pos < blockSize; pos += ctx.numSamples)
            morvek::renderVoices(voices, morvek::SynthEngine::numVoices, left + pos, right + pos, ctx, seed,
                                 path);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        benchmark::ClobberMemory();
    }
    countSamples(state);
}
BENCHMARK(BM_VoicesEveryFeature)
    ->ArgNames({"path", "voices"})
    ->ArgsProduct({{(int)morvek::VoicePath::Scalar, (int)morvek::VoicePath::Sse2,
                    (int)morvek::VoicePath::Avx2},
                   {1, 4, 8}});

// The whole engine (note handling, modulation, voices, effects at their
// defaults) holding eight voices with every feature on; range(0) is the path.
void BM_EngineEightVoicesEveryFeature(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto path = (morvek::VoicePath)state.range(0);
    if (!choosePath(state, path))
        return;
    morvek::SynthEngine engine;
    engine.voices().setPath(path);
    engine.prepare(sampleRate, blockSize);
    std::vector<int> notes;
    for (int i = 0; i < morvek::SynthEngine::numVoices; ++i)
        notes.push_back(36 + 5 * i);
    benchsupport::timeHeldChord(state, engine, everyFeature(), notes, blockSize);
    countSamples(state);
}
BENCHMARK(BM_EngineEightVoicesEveryFeature)
    ->ArgName("path")
    ->Arg((int)morvek::VoicePath::Scalar)
    ->Arg((int)morvek::VoicePath::Sse2)
    ->Arg((int)morvek::VoicePath::Avx2);
} // namespace
