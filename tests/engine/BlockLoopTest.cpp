#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvek;

namespace
{
struct MidiCase
{
    const char* what;
    juce::MidiMessage message;
    int position;
    int blockSize;
    bool converted;
    NoteEvent expected;
};

NoteEvent ev(int sample, int type, int note, float value) { return NoteEvent{sample, type, note, value, false, false, false}; }
} // namespace

TEST(MidiConversion, TableOfMessages)
{
    const MidiCase cases[] = {
        {"note on", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127), 5, 64, true, ev(5, NoteOn, 60, 1.0f)},
        {"note on, channel ignored", juce::MidiMessage::noteOn(16, 61, (juce::uint8) 64), 0, 64, true,
         ev(0, NoteOn, 61, 64.0f / 127.0f)},
        {"velocity 0 is a note off", juce::MidiMessage::noteOn(1, 62, (juce::uint8) 0), 3, 64, true,
         ev(3, NoteOff, 62, 1.0f)},
        {"note off", juce::MidiMessage::noteOff(3, 63, (juce::uint8) 40), 7, 64, true, ev(7, NoteOff, 63, 1.0f)},
        {"all notes off", juce::MidiMessage::controllerEvent(1, 123, 0), 1, 64, true, ev(1, AllNotesOff, 0, 1.0f)},
        {"all sound off", juce::MidiMessage::controllerEvent(2, 120, 0), 1, 64, true, ev(1, AllNotesOff, 0, 1.0f)},
        {"mod wheel", juce::MidiMessage::controllerEvent(1, 1, 127), 2, 64, true, ev(2, Controller, 1, 1.0f)},
        {"sustain", juce::MidiMessage::controllerEvent(1, 64, 0), 2, 64, true, ev(2, Controller, 64, 0.0f)},
        {"bend down", juce::MidiMessage::pitchWheel(1, 0), 0, 64, true, ev(0, PitchBend, 0, -1.0f)},
        {"bend centre", juce::MidiMessage::pitchWheel(1, 8192), 0, 64, true, ev(0, PitchBend, 0, 0.0f)},
        {"bend up", juce::MidiMessage::pitchWheel(1, 16383), 0, 64, true, ev(0, PitchBend, 0, 8191.0f / 8192.0f)},
        {"position past the end", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 500, 64, true,
         ev(63, NoteOn, 60, 100.0f / 127.0f)},
        {"aftertouch dropped", juce::MidiMessage::aftertouchChange(1, 60, 10), 0, 64, false, {}},
        {"program change dropped", juce::MidiMessage::programChange(1, 3), 0, 64, false, {}},
        {"channel pressure dropped", juce::MidiMessage::channelPressureChange(1, 3), 0, 64, false, {}},
    };
    for (const auto& c : cases)
    {
        NoteEvent e;
        const bool converted = SynthEngine::toNoteEvent(c.message, c.position, c.blockSize, e);
        ASSERT_EQ(converted, c.converted) << c.what;
        if (!converted)
            continue;
        EXPECT_EQ(e.sample, c.expected.sample) << c.what;
        EXPECT_EQ(e.type, c.expected.type) << c.what;
        EXPECT_EQ(e.note, c.expected.note) << c.what;
        EXPECT_FLOAT_EQ(e.value, c.expected.value) << c.what;
        EXPECT_FALSE(e.accent || e.slide || e.internal) << c.what;
    }
}

TEST(BlockCoefficients, EnvelopeGlideAndSlide)
{
    const float fs = 48000.0f;
    // The one-pole step covers about 97 % of its distance in the given time.
    const float c = SynthEngine::envelopeCoef(0.1f, fs);
    const double remaining = std::pow(1.0 - c, 0.1 * fs);
    EXPECT_NEAR(remaining, std::exp(-3.5), 1e-4);
    // Times below 0.3 ms are held there.
    EXPECT_EQ(SynthEngine::envelopeCoef(0.0f, fs), SynthEngine::envelopeCoef(0.0003f, fs));

    SynthParams p;
    p.glide = 0.0f;
    EXPECT_EQ(SynthEngine::blockCoefs(p, fs).glide, 0.0f);
    p.glide = 0.02f; // g2 = 0.00048, below the threshold
    EXPECT_EQ(SynthEngine::blockCoefs(p, fs).glide, 0.0f);
    p.glide = 1.0f;
    EXPECT_NEAR(SynthEngine::blockCoefs(p, fs).glide, 1.0 - std::exp(-16.0 / (0.42 * fs)), 1e-6);
    EXPECT_NEAR(SynthEngine::blockCoefs(p, fs).slide, 1.0 - std::exp(-16.0 / (0.01925 * fs)), 1e-6);
}

TEST(BlockProcessing, AnyBlockSizeChannelCountAndRateRendersFinite)
{
    const double rates[] = {0.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const int sizes[] = {0, 1, 17, 512, 8192};
    for (double rate : rates)
        for (int channels : {1, 2, 3})
            for (int size : sizes)
            {
                SynthEngine engine;
                engine.prepare(rate, 512);
                juce::AudioBuffer<float> buffer(channels, size);
                buffer.clear();
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0);
                midi.addEvent(juce::MidiMessage::noteOn(1, 55, (juce::uint8) 100), size / 2);
                SynthParams params;
                Transport transport;
                StepPattern pattern;
                for (int block = 0; block < 3; ++block)
                    engine.process(buffer, midi, params, transport, pattern);
                for (int ch = 0; ch < std::min(channels, 2); ++ch)
                    for (int i = 0; i < size; ++i)
                        ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
                for (int i = 0; i < size && channels > 2; ++i)
                    ASSERT_EQ(buffer.getSample(2, i), 0.0f) << "extra channels stay cleared";
                EXPECT_EQ(engine.sampleRate, rate > 0.0 ? rate : 44100.0);
            }
}
