/*
 * Tests the processor's fixed plugin answers, and how snapshot turns raw parameter atomics into
 * SynthParams. It also covers how readTransport reads a play head, and what processBlock does to
 * incoming MIDI, extra channels, the on-screen keyboard state and the host tempo it reports.
 * FixedPlayHead returns whatever position it holds, so each test picks which fields the host
 * supplies.
 */
#include "processor/PluginProcessor.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvek;

namespace
{
struct FixedPlayHead : juce::AudioPlayHead
{
    // An empty optional stands for a host that gives no position at all.
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};
} // namespace

TEST(Processor, FixedAnswers)
{
    MorvekOneAudioProcessor p;
    EXPECT_EQ(p.getName(), "morvek one");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_TRUE(p.producesMidi()) << "the arpeggiator's notes go out as MIDI";
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getTailLengthSeconds(), 3.0);
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout layout;
    for (auto set : {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()})
    {
        layout.outputBuses = {set};
        EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    }
    layout.outputBuses = {juce::AudioChannelSet::quadraphonic()};
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
}

TEST(Processor, SnapshotRounding)
{
    MorvekOneAudioProcessor p;
    // An unknown id and a null id both read as 0 instead of failing.
    EXPECT_EQ(p.rawValue("no_such_id"), 0.0f);
    EXPECT_EQ(p.rawValue(nullptr), 0.0f);

    // The raw atomics are what the snapshot reads; write them directly to
    // reach values the parameter objects would snap.
    auto raw = [&](const char* id) { return p.apvts.getRawParameterValue(id); };
    // 0.5 reads as off and 0.51 as on, so exactly one half counts as off.
    raw("mono")->store(0.5f);
    raw("arp_on")->store(0.51f);
    // 2.5 lands on HP, the choice the bank test reads from the label as 3.
    raw("filter_mode")->store(2.5f);
    raw("osc1_oct")->store(-1.0f);
    raw("osc2_semi")->store(-12.0f);
    // An integer setting truncates or rounds 3.4 down to 3, while the float cutoff passes through
    // unchanged.
    raw("arp_oct")->store(3.4f);
    raw("cutoff")->store(1234.5f);
    const SynthParams s = p.snapshot();
    EXPECT_FALSE(s.mono);
    EXPECT_TRUE(s.arpOn);
    EXPECT_EQ(s.filterMode, FilterMode::HP);
    EXPECT_EQ(s.osc1Oct, -1.0f);
    EXPECT_EQ(s.osc2Semi, -12.0f);
    EXPECT_EQ(s.arpOct, 3);
    EXPECT_EQ(s.cutoff, 1234.5f);

    raw("filter_mode")->store(std::nanf(""));
    EXPECT_EQ(p.snapshot().filterMode, SynthParams{}.filterMode) << "a NaN choice plays its default";
}

TEST(Processor, TransportFromPlayHead)
{
    // With no play head at all, no tempo is reported.
    EXPECT_FALSE(MorvekOneAudioProcessor::readTransport(nullptr).hasBpm);

    FixedPlayHead head;
    auto t = MorvekOneAudioProcessor::readTransport(&head);
    EXPECT_FALSE(t.hasBpm || t.hasPpq || t.playing);
    // A position without a tempo still leaves bpm at 120, with hasBpm false.
    EXPECT_EQ(t.bpm, 120.0);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(140.0);
    info.setPpqPosition(3.75);
    info.setIsPlaying(true);
    head.info = info;
    t = MorvekOneAudioProcessor::readTransport(&head);
    EXPECT_TRUE(t.hasBpm && t.hasPpq && t.playing);
    EXPECT_EQ(t.bpm, 140.0);
    EXPECT_EQ(t.ppqPosition, 3.75);

    // Only the fields the host sets count: a tempo alone gives no position and no playing state.
    juce::AudioPlayHead::PositionInfo tempoOnly;
    tempoOnly.setBpm(90.0);
    head.info = tempoOnly;
    t = MorvekOneAudioProcessor::readTransport(&head);
    EXPECT_TRUE(t.hasBpm);
    EXPECT_FALSE(t.hasPpq || t.playing);
}

TEST(Processor, BlockClearsMidiAndExtraChannels)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    // Four channels are passed to a processor with two outputs, to check that the extra ones are
    // cleared.
    juce::AudioBuffer<float> buffer(4, 256);
    for (int ch = 0; ch < 4; ++ch)
        buffer.applyGain(ch, 0, 256, 0.0f), buffer.setSample(ch, 10, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 3);
    p.processBlock(buffer, midi);
    // The incoming note is taken out of the MIDI buffer, and nothing is put back in this block.
    EXPECT_TRUE(midi.isEmpty());
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), 0.0f);
    // The note from the MIDI input also reaches keyboardState.
    EXPECT_TRUE(p.keyboardState.isNoteOn(1, 60)) << "device notes light the on-screen keys";
}

TEST(Processor, OnScreenKeyboardReachesTheBlock)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    // A key pressed on keyboardState before the block must still be down after it.
    p.keyboardState.noteOn(1, 64, 0.8f);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_TRUE(p.keyboardState.isNoteOn(1, 64));
}

// The tempo the panel shows under host sync: the host's of the last block,
// and none once the host stops giving one.
TEST(Processor, HostTempoOfTheLastBlock)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    EXPECT_EQ(p.hostTempo(), 0.0) << "before any block";

    FixedPlayHead head;
    p.setPlayHead(&head);
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm(120.0);
    head.info = info;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.hostTempo(), 120.0);

    head.info = juce::AudioPlayHead::PositionInfo{};
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.hostTempo(), 0.0);
    // head is a local, so it is detached before it goes out of scope while p still points to it.
    p.setPlayHead(nullptr);
}
