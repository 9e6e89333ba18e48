/*
 * Times the ladder filter sample by sample in modes 0 to 3 on a fixed input, and one voice
 * rendered in sub-blocks outside the engine. The voice's context and state are filled in by hand
 * in the same way the engine would. Both benchmarks report samples as items.
 */
#include "engine/SynthEngine.h"
#include "engine/voice/Ladder.h"
#include "engine/voice/Voice.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int blockSize = 64; // samples per iteration

void BM_LadderPerSample(benchmark::State& state)
{
    const int mode = (int)state.range(0);
    float input[blockSize];
    for (int i = 0; i < blockSize; ++i)
        input[i] = 0.8f * std::sin(0.37f * (float)i);
    morvek::Ladder ladder;
    // One-pole coefficient for 1200 Hz at 48 kHz: pi*1200/48000 ≈ 0.0785, so g ≈ 1 - 0.9245 ≈
    // 0.0755.
    const float g = 1.0f - std::exp(-3.14159265f * 1200.0f / 48000.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += ladder.process(x, g, 3.2f, static_cast<morvek::FilterMode>(mode));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * blockSize); // items are samples
}
BENCHMARK(BM_LadderPerSample)->ArgName("mode")->DenseRange(0, 3);

// One held voice at the default patch (two saws, sub on), rendered in the
// engine's 16-sample sub-blocks; range(0) is the unison amount.
void BM_VoicePerSample(benchmark::State& state)
{
    const float fs = 48000.0f;
    morvek::SynthParams params;
    // Arg 50 gives a detune of 0.5.
    params.uniDetune = (float)state.range(0) / 100.0f;
    params.aAttack = params.fAttack = 0.001f;
    morvek::VoiceCtx ctx;
    ctx.params = &params;
    ctx.sampleRate = fs;
    ctx.ampAttack = morvek::SynthEngine::envelopeCoef(params.aAttack, fs);
    ctx.ampDecay = morvek::SynthEngine::envelopeCoef(params.aDecay, fs);
    ctx.ampRelease = morvek::SynthEngine::envelopeCoef(params.aRelease, fs);
    ctx.filtAttack = morvek::SynthEngine::envelopeCoef(params.fAttack, fs);
    ctx.filtDecay = morvek::SynthEngine::envelopeCoef(params.fDecay, fs);
    ctx.filtRelease = morvek::SynthEngine::envelopeCoef(params.fRelease, fs);
    ctx.numSamples = morvek::SynthEngine::maxSubBlock;

    morvek::Voice voice;
    // The fields are set directly to a held note at 110 Hz in its attack, with no note-on through
    // the engine.
    voice.active = voice.gate = true;
    voice.note = 45;
    voice.freq = voice.targetFreq = 110.0f;
    voice.ampStage = voice.filtStage = morvek::Attack;
    unsigned seed = 1;
    float left[blockSize] = {}, right[blockSize] = {};
    for (auto _ : state)
    {
        // With 64 samples and 16-sample sub-blocks, each iteration makes four render calls.
        for (int pos = 0; pos < blockSize; pos += ctx.numSamples)
            voice.render(left + pos, right + pos, ctx, seed);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize); // items are samples
}
BENCHMARK(BM_VoicePerSample)->ArgName("unison%")->Arg(0)->Arg(50);
} // namespace
