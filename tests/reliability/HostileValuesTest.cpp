// Values no host should send but some do: non-finite parameter values, set
// through the parameter objects and written into the raw atomics, and MIDI of
// every odd kind. The output must stay finite, the instrument must play on
// and no voice may be left sounding.

#include "tests/presets/TempBankFolder.h"
#include "tests/reliability/Driving.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

using namespace morvek;

using namespace reliability;

namespace
{
const float hostileValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};

enum class Path
{
    parameterObject, // what a host's automation does: the normalised value
    rawAtomic        // the real value the audio callback reads
};

void inject(MorvekOneAudioProcessor& processor, size_t index, float value, Path path)
{
    if (path == Path::parameterObject)
        processor.getParameters()[(int)index]->setValueNotifyingHost(value);
    else
        processor.rawValues[index]->store(value);
}

// Plays a chord, injects the values, then restores the defaults and checks
// that the chord ends and a new one sounds.
void playThrough(MorvekOneAudioProcessor& processor, const std::vector<size_t>& indices, float value,
                 Path path)
{
    setDefaults(processor);
    processor.prepareToPlay(sampleRate, blockSize);
    render(processor, 0.05, chord(true));
    for (size_t i : indices)
        inject(processor, i, value, path);
    EXPECT_TRUE(render(processor, 0.25).finite) << "while the value is in place";

    setDefaults(processor);
    EXPECT_TRUE(render(processor, 0.6, chord(false)).finite);
    EXPECT_EQ(activeVoices(processor), 0) << "the chord has ended";
    const auto again = render(processor, 0.1, chord(true));
    EXPECT_TRUE(again.finite);
    EXPECT_GT(again.peak, 0.01f) << "the instrument still plays";
}

class HostileParameterValues : public ::testing::TestWithParam<Path>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
};

TEST_P(HostileParameterValues, EachParameterAlone)
{
    for (size_t i = 0; i < morvek::allParams().size(); ++i)
        for (float value : hostileValues)
        {
            SCOPED_TRACE(juce::String(morvek::allParams()[i].id) + " = " + juce::String(value));
            playThrough(processor, {i}, value, GetParam());
        }
}

TEST_P(HostileParameterValues, AllParametersAtOnce)
{
    std::vector<size_t> all(morvek::allParams().size());
    std::iota(all.begin(), all.end(), size_t{0});
    for (float value : hostileValues)
    {
        SCOPED_TRACE(value);
        playThrough(processor, all, value, GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileParameterValues,
                         ::testing::Values(Path::parameterObject, Path::rawAtomic),
                         [](const auto& info)
                         { return info.param == Path::parameterObject ? "ParameterObject" : "RawAtomic"; });

// MIDI a host or a device may deliver, each as one block's worth of events.
juce::MidiBuffer onAllChannels(bool on)
{
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note : {48, 60, 67})
            midi.addEvent(on ? juce::MidiMessage::noteOn(channel, note, (juce::uint8)90)
                             : juce::MidiMessage::noteOff(channel, note),
                          channel * 3);
    return midi;
}

// A byte stream whose later messages omit the status byte, taken apart the
// way a MIDI input reads it.
juce::MidiBuffer runningStatus(bool on)
{
    const juce::uint8 status = on ? 0x90 : 0x80;
    const juce::uint8 stream[] = {status, 48, 90, 60, 90, 67, 90, 0xb0, 1, 64, 74, 30};
    juce::MidiBuffer midi;
    juce::uint8 last = 0;
    for (int pos = 0; pos < (int)sizeof(stream);)
    {
        int used = 0;
        const juce::MidiMessage message(stream + pos, (int)sizeof(stream) - pos, used, last, 0.0);
        if (used <= 0)
            break;
        last = message.getRawData()[0];
        midi.addEvent(message, pos);
        pos += used;
    }
    // Hosts also pass several messages as one event; only the first counts.
    midi.addEvent(stream, (int)sizeof(stream), 20);
    return midi;
}

juce::MidiBuffer withSysex(bool on)
{
    juce::MidiBuffer midi = chord(on);
    std::vector<juce::uint8> long_(3000, 0x55);
    midi.addEvent(juce::MidiMessage::createSysExMessage(long_.data(), (int)long_.size()), 0);
    const juce::uint8 unterminated[] = {0xf0, 0x7e, 0x7f, 0x09, 0x01};
    midi.addEvent(unterminated, (int)sizeof(unterminated), 10);
    const juce::uint8 stray[] = {0xf7};
    midi.addEvent(stray, 1, 11);
    for (juce::uint8 realtime : {0xf8, 0xfa, 0xfc, 0xfe, 0xff})
        midi.addEvent(&realtime, 1, 12);
    return midi;
}

// Ten thousand events of every kind on every channel, at every position of
// the block and beyond it. The notes-off block lifts the sustain pedal, which
// the flood may have left down, and ends every note.
juce::MidiBuffer flood(bool on)
{
    juce::MidiBuffer midi;
    juce::Random random(99);
    if (!on)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, 0), 0);
            for (int note = 0; note < 128; ++note)
                midi.addEvent(juce::MidiMessage::noteOff(channel, note), random.nextInt(blockSize));
        }
        return midi;
    }
    for (int i = 0; i < 10000; ++i)
    {
        const int channel = 1 + random.nextInt(16);
        const int value = random.nextInt(128);
        const int position = random.nextInt(blockSize + 64) - 32;
        switch (random.nextInt(6))
        {
            case 0:
            case 1:
                midi.addEvent(juce::MidiMessage::noteOn(channel, value, (juce::uint8)random.nextInt(128)),
                              position);
                break;
            case 2:
                midi.addEvent(juce::MidiMessage::noteOff(channel, value), position);
                break;
            case 3:
                midi.addEvent(juce::MidiMessage::controllerEvent(channel, random.nextInt(128), value),
                              position);
                break;
            case 4:
                midi.addEvent(juce::MidiMessage::pitchWheel(channel, random.nextInt(16384)), position);
                break;
            default:
                midi.addEvent(juce::MidiMessage::channelPressureChange(channel, value), position);
                break;
        }
    }
    return midi;
}

// Note-offs for notes never played, before and between real ones.
juce::MidiBuffer strayNoteOffs(bool on)
{
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
        {
            midi.addEvent(juce::MidiMessage::noteOff(channel, note, (juce::uint8)64), note);
            midi.addEvent(juce::MidiMessage::noteOn(channel, note, (juce::uint8)0), note);
        }
    if (on)
        midi.addEvents(chord(true), 0, -1, 200);
    else
        midi.addEvents(chord(false), 0, -1, 0);
    return midi;
}

struct MidiCase
{
    const char* name;
    juce::MidiBuffer (*make)(bool on);
};

const MidiCase midiCases[] = {
    {"SixteenChannels", onAllChannels}, {"RunningStatus", runningStatus}, {"Sysex", withSysex},
    {"TenThousandEvents", flood},       {"StrayNoteOffs", strayNoteOffs},
};

class HostileMidi : public ::testing::TestWithParam<std::tuple<MidiCase, bool>>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    TempBankFolder bank;
    MorvekOneAudioProcessor processor;
};

TEST_P(HostileMidi, NoCrashNoStuckVoiceAndPlaysOn)
{
    const auto [midiCase, arpeggiated] = GetParam();
    setDefaults(processor);
    setReal(processor, "arp_on", arpeggiated ? 1.0f : 0.0f);
    processor.prepareToPlay(sampleRate, blockSize);

    const auto during = render(processor, 0.3, midiCase.make(true));
    EXPECT_TRUE(during.finite);
    EXPECT_LE(during.peak, 1.0f);
    EXPECT_TRUE(render(processor, 0.6, midiCase.make(false)).finite);
    EXPECT_EQ(activeVoices(processor), 0) << "every note has ended";

    const auto again = render(processor, 0.2, chord(true));
    EXPECT_TRUE(again.finite);
    EXPECT_GT(again.peak, 0.01f) << "the instrument still plays";
    render(processor, 0.6, chord(false));
    EXPECT_EQ(activeVoices(processor), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMidi,
                         ::testing::Combine(::testing::ValuesIn(midiCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Arpeggiated" : "Played");
                         });
} // namespace
