// "midi_out": the processor's MIDI out carries, to the sample, the notes the
// arpeggiator's export writes for the same playing; off, it carries nothing.

#include "engine/sequencer/ArpMidi.h"
#include "tests/processor/RealValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace morvek;

namespace
{
constexpr double fs = 48000.0;

// One MIDI note event: when (a sample, or a tick of the file), on or off, note, velocity.
struct Sent
{
    int64_t time;
    bool on;
    int note;
    int velocity;
};

struct Playing
{
    std::vector<Sent> live; // at samples
    std::vector<Sent> file; // at ticks, as the export writes them
    int64_t endTick = 0;
    ArpNoteRecorder recorder;
};

// Plays `samples` samples in blocks of `block` with `key` pressed on the first
// sample, recording the MIDI out and, as the export does, the arpeggiator's events.
void play(MorvekOneAudioProcessor& p, int key, int block, int64_t samples, Playing& out)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8)96), 0);
    for (int64_t start = 0; start < samples; start += block)
    {
        p.processBlock(buffer, midi);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            EXPECT_EQ(message.getChannel(), 1);
            if (message.isNoteOnOrOff())
                out.live.push_back({start + m.samplePosition, message.isNoteOn(), message.getNoteNumber(),
                                    message.isNoteOn() ? (int)message.getVelocity() : 0});
        }
        out.recorder.add(start, p.engine.arpeggiator().events());
        midi.clear();
    }
    out.endTick = out.recorder.tickOf(samples);
    const auto file = midiFileOf(out.recorder.finish(out.endTick), 120.0, out.endTick, "t");
    for (const auto* e : *file.getTrack(0))
        if (e->message.isNoteOnOrOff())
            out.file.push_back({(int64_t)e->message.getTimeStamp(), e->message.isNoteOn(),
                                e->message.getNoteNumber(),
                                e->message.isNoteOn() ? (int)e->message.getVelocity() : 0});
}

// Note-ons while a note that began earlier still sounds: the overlaps.
int slidesIn(const std::vector<Sent>& events)
{
    std::map<int, int64_t> startOf;
    int slides = 0;
    for (const auto& s : events)
    {
        if (!s.on)
        {
            startOf.erase(s.note);
            continue;
        }
        for (const auto& [note, start] : startOf)
            if (start < s.time)
            {
                ++slides;
                break;
            }
        startOf[s.note] = s.time;
    }
    return slides;
}

std::string text(const Sent& s)
{
    return std::to_string(s.time) + (s.on ? " on " : " off ") + std::to_string(s.note) + " " +
           std::to_string(s.velocity);
}

// What the file holds inside its length: the export cuts a note sounding at
// its end with a note-off there, which the live stream sends later.
std::vector<Sent> insideFile(const Playing& played)
{
    std::vector<Sent> inside;
    for (const auto& s : played.file)
        if (s.time < played.endTick)
            inside.push_back(s);
    return inside;
}
} // namespace

// Every factory program with its arpeggiator on (as --arp-midi switches it on)
// and one key held for two bars, in blocks that do not divide a step: each
// event of the MIDI out is the file's, at the sample the file's tick rounds
// from (a tick is 25 samples at 120 BPM; the arpeggiator's own step samples
// lie on the grid or, by its rounding, a sample before it).
TEST(MidiOut, CarriesTheExportsNotesToTheSample)
{
    int compared = 0, slides = 0, onGrid = 0, maxOffset = 0;
    for (int program = 0; program < 100; ++program)
    {
        MorvekOneAudioProcessor p;
        p.prepareToPlay(fs, 1000);
        p.setCurrentProgram(program);
        setReal(p, "arp_on", 1.0f);
        setReal(p, "arp_sync", 0.0f);
        setReal(p, "arp_bpm", 120.0f);
        setReal(p, "midi_out", 1.0f);
        Playing played{{}, {}, 0, ArpNoteRecorder(120.0, fs)};
        play(p, 45, 1000, (int64_t)(4 * fs), played);

        const auto file = insideFile(played);
        std::vector<Sent> live;
        for (const auto& s : played.live)
            if (played.recorder.tickOf(s.time) < played.endTick)
                live.push_back(s);
        const auto name = p.getProgramName(program);
        ASSERT_EQ(live.size(), file.size()) << name;
        ASSERT_FALSE(live.empty()) << name;
        for (size_t i = 0; i < live.size(); ++i)
        {
            const Sent atTick{played.recorder.tickOf(live[i].time), live[i].on, live[i].note,
                              live[i].velocity};
            EXPECT_EQ(text(atTick), text(file[i])) << name << " event " << i;
            const auto offset = (int)std::abs(live[i].time - atTick.time * 25);
            onGrid += offset == 0 ? 1 : 0;
            maxOffset = std::max(maxOffset, offset);
        }
        compared += (int)live.size();
        slides += slidesIn(file);
    }
    std::printf(
        "compared %d events (%d on the tick's sample, the others at most %d samples off it), %d slides\n",
        compared, onGrid, maxOffset, slides);
    EXPECT_GT(slides, 0) << "no program slid: the overlaps were not compared";
}

// Off, nothing goes out, the arpeggiator playing or not; switched off while a
// note sounds, that note's note-off goes out at once, and then nothing.
TEST(MidiOut, OffSendsNothingAndSwitchingOffEndsWhatSounds)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(fs, 512);
    p.setCurrentProgram(0);
    setReal(p, "arp_on", 1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 45, (juce::uint8)96), 0);
    for (int b = 0; b < 100; ++b)
    {
        p.processBlock(buffer, midi);
        EXPECT_TRUE(midi.isEmpty()) << b;
        midi.clear();
    }

    setReal(p, "midi_out", 1.0f);
    std::vector<int> sounding;
    for (int b = 0; b < 1000 && sounding.empty(); ++b)
    {
        p.processBlock(buffer, midi);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (message.isNoteOn())
                sounding.push_back(message.getNoteNumber());
            else if (message.isNoteOff())
                sounding.erase(std::remove(sounding.begin(), sounding.end(), message.getNoteNumber()),
                               sounding.end());
        }
        midi.clear();
    }
    ASSERT_FALSE(sounding.empty()) << "the arpeggio sent no note";

    setReal(p, "midi_out", 0.0f);
    p.processBlock(buffer, midi);
    std::vector<int> ended;
    for (const auto m : midi)
    {
        EXPECT_TRUE(m.getMessage().isNoteOff());
        EXPECT_EQ(m.samplePosition, 0);
        ended.push_back(m.getMessage().getNoteNumber());
    }
    EXPECT_EQ(ended, sounding);
    midi.clear();
    for (int b = 0; b < 100; ++b)
    {
        p.processBlock(buffer, midi);
        EXPECT_TRUE(midi.isEmpty()) << b;
        midi.clear();
    }
}

// The arpeggiator off, the keys play the sound and the MIDI out stays silent:
// it carries the arpeggiator's notes only.
TEST(MidiOut, KeysWithTheArpeggiatorOffAreNotSent)
{
    MorvekOneAudioProcessor p;
    p.prepareToPlay(fs, 512);
    setReal(p, "arp_on", 0.0f);
    setReal(p, "midi_out", 1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 45, (juce::uint8)96), 10);
    midi.addEvent(juce::MidiMessage::noteOff(1, 45), 400);
    p.processBlock(buffer, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_GT(buffer.getMagnitude(0, 512), 0.0f) << "the key played no sound";
}
