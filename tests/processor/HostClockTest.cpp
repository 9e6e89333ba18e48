#include "processor/HostClock.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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

// Both hosts' forms of a time:Position and the plain one, each read as the
// song's beat.
TEST(HostClock, SongBeatFromEachHostsForm)
{
    struct Case
    {
        const char* what;
        SongPlace sent;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"Ardour: bar and beat in the bar", {2.0, 1.5, std::nullopt, 4.0}, 9.5},
        {"both, agreeing with the song's beat", {2.0, 1.5, 9.5, 4.0}, 9.5},
        {"song start with the song's beat", {0.0, 0.0, 0.0, 4.0}, 0.0},
        {"Qtractor, bar 3 beat 2", {2.0, 8.0, 2.0, 4.0}, 9.0},
        {"Qtractor, bar 1 beat 1", {0.0, 0.0, 1.0, 4.0}, 0.0},
        {"Qtractor, bar 1 beat 4", {0.0, 0.0, 4.0, 4.0}, 3.0},
        {"Qtractor in 3/4, bar 4 beat 3", {3.0, 9.0, 3.0, 3.0}, 11.0},
        {"the song's beat alone", {std::nullopt, std::nullopt, 9.5, std::nullopt}, 9.5},
        {"no beats per bar: the song's beat", {2.0, 1.5, 9.5, std::nullopt}, 9.5},
        {"no place at all", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(songBeat(c.sent), c.expected) << c.what;
}

namespace
{
// What an LV2 host sends about the song's place at `beat` (4/4), or nothing
// in a block it stays silent.
using HostForm = std::optional<SongPlace> (*)(double beat, bool firstBlock, bool beatChanged);

std::optional<SongPlace> ardourForm(double beat, bool firstBlock, bool)
{
    if (!firstBlock)
        return std::nullopt;
    const double bar = std::floor(beat / 4.0);
    return SongPlace{bar, beat - 4.0 * bar, std::nullopt, 4.0};
}

// Qtractor 0.9 reports at beat changes only, with whole beats.
std::optional<SongPlace> qtractorForm(double beat, bool firstBlock, bool beatChanged)
{
    if (!firstBlock && !beatChanged)
        return std::nullopt;
    const double bar = std::floor(beat / 4.0);
    return SongPlace{bar, 4.0 * bar, std::floor(beat) - 4.0 * bar + 1.0, 4.0};
}

// The song's beat alone, at every block.
std::optional<SongPlace> songBeatForm(double beat, bool, bool)
{
    return SongPlace{std::nullopt, std::nullopt, beat, std::nullopt};
}

// How JUCE's wrapper and this entry once read Qtractor's report: its
// time:beat as the song's beat.
std::optional<SongPlace> qtractorBeatAlone(double beat, bool firstBlock, bool beatChanged)
{
    const auto sent = qtractorForm(beat, firstBlock, beatChanged);
    if (!sent)
        return std::nullopt;
    return SongPlace{std::nullopt, std::nullopt, sent->beat, std::nullopt};
}

// The arpeggio's step (of 16) after each block, program 0's arpeggio in
// sixteenths on a held chord, locked to an LV2 host that starts playing at
// `startBeat` and reports its place in `form`.
std::vector<int> arpSteps(double bpm, double startBeat, HostForm form)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    MorvekOneAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p.setCurrentProgram(0);
    setReal(p, "arp_on", 1.0f);
    setReal(p, "arp_sync", 1.0f);
    setReal(p, "arp_rate", 3.0f);
    constexpr double fs = 48000.0;
    constexpr int n = 256;
    p.prepareToPlay(fs, n);
    std::vector<int> steps;
    juce::AudioBuffer<float> buffer(2, n);
    double beat = startBeat;
    for (int block = 0; block < (int)(8.0 * fs) / n; ++block)
    {
        const double next = beat + n / fs * bpm / 60.0;
        if (const auto sent =
                form(beat, block == 0, std::floor(beat) != std::floor(beat - n / fs * bpm / 60.0)))
        {
            Transport t;
            t.playing = t.hasBpm = true;
            t.bpm = bpm;
            const auto place = songBeat(*sent);
            t.hasPpq = place.has_value();
            t.ppqPosition = place.value_or(0.0);
            p.reportHostPosition(t);
        }
        juce::MidiBuffer midi;
        if (block == 0)
            for (int note : {45, 48, 52})
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
        p.processBlock(buffer, midi);
        steps.push_back(p.arpStep());
        beat = next;
    }
    return steps;
}

// By how many steps `steps` runs ahead of `reference`, in most blocks.
int stepsAhead(const std::vector<int>& steps, const std::vector<int>& reference)
{
    std::array<int, 16> count{};
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] >= 0 && reference[i] >= 0)
            ++count[(size_t)((steps[i] - reference[i] + 16) % 16)];
    const int most = (int)(std::max_element(count.begin(), count.end()) - count.begin());
    return most >= 8 ? most - 16 : most;
}
} // namespace

// The arpeggio of an LV2 host's report in each host's form, against one
// reported exactly at every block, from the bar's start and from bar 3 beat 2.
TEST(HostClock, Lv2ArpeggioPlacedAlikeInEachHostsForm)
{
    struct Case
    {
        const char* what;
        HostForm form;
        int ahead;
    };
    const std::vector<Case> cases = {
        {"Ardour", ardourForm, 0},
        {"Qtractor", qtractorForm, 0},
        {"song's beat", songBeatForm, 0},
        {"fixture: Qtractor's time:beat as the song's beat", qtractorBeatAlone, 4},
    };
    for (const double bpm : {100.0, 120.0, 140.0})
        for (const double start : {0.0, 9.0})
        {
            const auto exact = arpSteps(bpm, start, songBeatForm);
            for (const auto& c : cases)
                EXPECT_EQ(stepsAhead(arpSteps(bpm, start, c.form), exact), c.ahead)
                    << c.what << " at " << bpm << " BPM from beat " << start;
        }
}
