// The "Pattern" and "Chain" parameters as a host automates them: a value set
// before a block reaches the engine in that block.

#include "processor/PluginProcessor.h"
#include "tests/presets/TempBankFolder.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

using namespace morvek;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double stepSamples = 0.25 * 60.0 / 120.0 * rate; // a 1/16 step at 120 BPM

// Plays blocks until the end of `block` (counted from 0) and returns the
// pattern the engine played in each.
std::vector<int> playTo(MorvekOneAudioProcessor& p, int& block, int last)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    std::vector<int> playing;
    for (; block <= last; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
        p.processBlock(buffer, midi);
        playing.push_back(p.engine.arpeggiator().playingPattern());
    }
    return playing;
}
} // namespace

TEST(PatternSwitch, HostAutomationReachesTheEngineAtItsBlock)
{
    TempBankFolder temp;
    MorvekOneAudioProcessor p;
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_pattern", 1.0f);
    setReal(p, "arp_sync", 0.0f);
    setReal(p, "arp_bpm", 120.0f);
    setReal(p, "arp_rate", 3.0f);
    p.patterns.update([](PatternSet& set) { set.lengths[2] = 4; });
    p.prepareToPlay(rate, blockSize);

    // Stopped: taken at once, so the first step plays C.
    setReal(p, "ptn_select", 2.0f);
    int block = 0;
    EXPECT_EQ(playTo(p, block, 0), std::vector<int>{2});

    // Playing: A waits for the end of C's four-step cycle.
    setReal(p, "ptn_select", 0.0f);
    const int cycleEndBlock = (int)(4 * stepSamples) / blockSize;
    const auto playing = playTo(p, block, cycleEndBlock + 1);
    for (int b = 1; b <= cycleEndBlock + 1; ++b)
        EXPECT_EQ(playing[(size_t)b - 1], b < cycleEndBlock ? 2 : 0) << "block " << b;

    // The chain switched on before a block takes over at the next cycle's end.
    p.patterns.update([](PatternSet& set) { set.readChainText("HB"); });
    setReal(p, "ptn_chain", 1.0f);
    const int nextEnd = (int)(20 * stepSamples) / blockSize;
    const auto chained = playTo(p, block, nextEnd + 1);
    EXPECT_EQ(chained[chained.size() - 3], 0) << "A plays its cycle out";
    EXPECT_EQ(chained.back(), 7) << "then the chain from its first entry";
}
