#include "processor/HostClock.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using morvek::Transport;

using namespace morvek;

namespace
{
Transport at(double ppq, double bpm, bool playing)
{
    Transport t;
    t.hasBpm = t.hasPpq = true;
    t.bpm = bpm;
    t.ppqPosition = ppq;
    t.playing = playing;
    return t;
}
} // namespace

// Blocks of 2400 samples at 48 kHz: a tenth of a beat at 120 BPM.
TEST(HostClock, RunsTheLastReportOnWhilePlaying)
{
    struct Case
    {
        const char* what;
        std::vector<std::optional<Transport>> reports;
        Transport expected; // of the last block
    };
    const std::vector<Case> cases = {
        {"no report yet: no host transport", {std::nullopt, std::nullopt}, Transport{}},
        {"playing: runs on", {at(4.0, 120.0, true), std::nullopt, std::nullopt}, at(4.2, 120.0, true)},
        {"tempo scales the run", {at(4.0, 60.0, true), std::nullopt, std::nullopt}, at(4.1, 60.0, true)},
        {"stopped: stays", {at(4.0, 120.0, false), std::nullopt, std::nullopt}, at(4.0, 120.0, false)},
        {"a new report wins",
         {at(4.0, 120.0, true), std::nullopt, at(1.0, 140.0, true)},
         at(1.0, 140.0, true)},
        {"tempo alone: nothing to run",
         {Transport{true, false, true, 90.0, 0.0}, std::nullopt},
         Transport{true, false, true, 90.0, 0.0}},
    };
    for (const auto& c : cases)
    {
        HostClock clock;
        clock.prepare(48000.0);
        Transport t;
        for (const auto& report : c.reports)
            t = clock.next(report, 2400);
        EXPECT_EQ(t.hasBpm, c.expected.hasBpm) << c.what;
        EXPECT_EQ(t.hasPpq, c.expected.hasPpq) << c.what;
        EXPECT_EQ(t.playing, c.expected.playing) << c.what;
        EXPECT_DOUBLE_EQ(t.bpm, c.expected.bpm) << c.what;
        EXPECT_NEAR(t.ppqPosition, c.expected.ppqPosition, 1e-12) << c.what;
    }
}

namespace
{
// A play head that reports its position in the blocks it is told to only, as
// JUCE's LV2 wrapper does with a host that sends time:Position on changes.
struct SparsePlayHead : juce::AudioPlayHead
{
    double bpm = 132.0;
    double ppq = 0.5;
    bool reportNow = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportNow)
            return {};
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }
};

// Program 0 with its arpeggiator locked to the host, one held note for four
// seconds at 132 BPM, the position reported only where `reports` says.
std::vector<float> playHeldNote(juce::AudioProcessor::WrapperType wrapper, bool (*reports)(int block))
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    MorvekOneAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p.setCurrentProgram(0);
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_sync", 1.0f);
    constexpr double fs = 48000.0;
    constexpr int n = 256;
    p.prepareToPlay(fs, n);
    SparsePlayHead head;
    p.setPlayHead(&head);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, n);
    for (int block = 0; block < (int)(4.0 * fs) / n; ++block)
    {
        head.reportNow = reports(block);
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 45, (juce::uint8)100), 0);
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        head.ppq += n / fs * head.bpm / 60.0;
    }
    return out;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}
} // namespace

// An LV2 host that reports its position once plays the arpeggio exactly where
// a host reporting it every block does; without the clock it would fall back
// to the arpeggiator's own clock and play its steps elsewhere.
TEST(HostClock, Lv2ArpeggioFollowsTheHostBetweenReports)
{
    const auto everyBlock = playHeldNote(juce::AudioProcessor::wrapperType_VST3, [](int) { return true; });
    const auto firstOnly = playHeldNote(juce::AudioProcessor::wrapperType_LV2, [](int b) { return b == 0; });
    const auto unfollowed =
        playHeldNote(juce::AudioProcessor::wrapperType_VST3, [](int b) { return b == 0; });

    EXPECT_LT(largestDifference(everyBlock, firstOnly), 1e-4f);
    EXPECT_GT(largestDifference(everyBlock, unfollowed), 0.01f) << "the fixture no longer shows the fault";
}
