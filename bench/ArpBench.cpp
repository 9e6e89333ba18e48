#include "engine/sequencer/Arpeggiator.h"

#include <benchmark/benchmark.h>

#include <vector>

// One arpeggiator step with a large chord held over four octaves: the sort,
// the octave copies and the note choice that every step repeats. At 48 kHz,
// 120 BPM and 1/16 a block of 6000 samples holds exactly one step, so the
// figure is the time per step.
static void BM_ArpStepLargeChord(benchmark::State& state)
{
    morvek::Arpeggiator arp;
    arp.sampleRate = 48000.0;
    morvek::SynthParams params;
    params.arpOn = true;
    params.arpSync = false;
    params.arpBpm = 120.0f;
    params.arpRate = morvek::ArpRate::Sixteenth;
    params.arpOct = 4;
    params.arpMode = static_cast<morvek::ArpMode>((int)state.range(1));
    params.arpPattern = true;
    morvek::Transport transport;
    morvek::Pattern steps;
    for (int s = 0; s < morvek::Pattern::numSteps; ++s)
        steps.flags[(size_t)s] = (uint8_t)(s % 3 == 2 ? morvek::StepOn | morvek::StepSlide : morvek::StepOn);
    const morvek::LivePatterns pattern(morvek::PatternSet::copiesOf(steps));

    const int blockSize = 6000;
    std::vector<morvek::NoteEvent> in;
    std::vector<morvek::NoteEvent> out;
    out.reserve(1024);
    // Pressed from the top down so the sort has work to do.
    const int keys = (int)state.range(0);
    for (int i = 0; i < keys; ++i)
        in.push_back({0, morvek::NoteOn, 100 - i, 0.8f});
    arp.process(params, transport, blockSize, in, out, pattern);
    in.clear();

    const int64_t firstStep = arp.stepCounter;
    for (auto _ : state)
    {
        out.clear();
        arp.process(params, transport, blockSize, in, out, pattern);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(arp.stepCounter - firstStep);
    state.counters["steps/block"] = (double)(arp.stepCounter - firstStep) / (double)state.iterations();
}
// Keys held, mode: 0 UP, 2 U/D, 4 RND, 6 CHORD.
BENCHMARK(BM_ArpStepLargeChord)->ArgsProduct({{8, 32, 64}, {0, 2, 4, 6}})->ArgNames({"keys", "mode"});
