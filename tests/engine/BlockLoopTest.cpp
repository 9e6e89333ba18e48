/*
 * Tests SynthEngine's block loop in four areas. toNoteEvent converts MIDI to note events, and the
 * per-block coefficient formulas are checked against worked values. Renders must stay finite for
 * any block size, channel count, sample rate or MIDI stream. MIDI events must split a block into
 * sub-blocks, so that each event acts on its own sample. The Block helper owns an engine with its
 * inputs; each run clears the buffer, processes one block and empties the MIDI buffer for the
 * next.
 */
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvek;

namespace
{
// When converted is false, toNoteEvent must return false and expected is not read.
struct MidiCase
{
    const char* what;
    juce::MidiMessage message;
    int position;
    int blockSize;
    bool converted;
    NoteEvent expected;
};

// The three flags are left false, and the test checks that conversion leaves them false too.
NoteEvent ev(int sample, int type, int note, float value)
{
    return NoteEvent{sample, type, note, value, false, false, false};
}
} // namespace

TEST(MidiConversion, TableOfMessages)
{
    // Velocity maps to value as velocity / 127, and a velocity of 0 makes a note-off. A note-off
    // keeps value 1 whatever its release velocity. Controllers 123 and 120 both become
    // AllNotesOff; other controllers keep their number in note and value / 127 in value. Bend maps
    // as (v - 8192) / 8192, so 16383 gives 8191 / 8192. A position of 500 in a 64-sample block is
    // clamped to the last sample, 63.
    const MidiCase cases[] = {
        {"note on", juce::MidiMessage::noteOn(1, 60, (juce::uint8)127), 5, 64, true, ev(5, NoteOn, 60, 1.0f)},
        {"note on, channel ignored", juce::MidiMessage::noteOn(16, 61, (juce::uint8)64), 0, 64, true,
         ev(0, NoteOn, 61, 64.0f / 127.0f)},
        {"velocity 0 is a note off", juce::MidiMessage::noteOn(1, 62, (juce::uint8)0), 3, 64, true,
         ev(3, NoteOff, 62, 1.0f)},
        {"note off", juce::MidiMessage::noteOff(3, 63, (juce::uint8)40), 7, 64, true,
         ev(7, NoteOff, 63, 1.0f)},
        {"all notes off", juce::MidiMessage::controllerEvent(1, 123, 0), 1, 64, true,
         ev(1, AllNotesOff, 0, 1.0f)},
        {"all sound off", juce::MidiMessage::controllerEvent(2, 120, 0), 1, 64, true,
         ev(1, AllNotesOff, 0, 1.0f)},
        {"mod wheel", juce::MidiMessage::controllerEvent(1, 1, 127), 2, 64, true, ev(2, Controller, 1, 1.0f)},
        {"sustain", juce::MidiMessage::controllerEvent(1, 64, 0), 2, 64, true, ev(2, Controller, 64, 0.0f)},
        {"bend down", juce::MidiMessage::pitchWheel(1, 0), 0, 64, true, ev(0, PitchBend, 0, -1.0f)},
        {"bend centre", juce::MidiMessage::pitchWheel(1, 8192), 0, 64, true, ev(0, PitchBend, 0, 0.0f)},
        {"bend up", juce::MidiMessage::pitchWheel(1, 16383), 0, 64, true,
         ev(0, PitchBend, 0, 8191.0f / 8192.0f)},
        {"position past the end", juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 500, 64, true,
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

// A rate of 0 must leave the engine at 44100. Blocks of 0 and 8192 samples are processed although
// prepare was given 512. A third channel must come out zeroed.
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
                midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
                midi.addEvent(juce::MidiMessage::noteOn(1, 55, (juce::uint8)100), size / 2);
                SynthParams params;
                Transport transport;
                LivePatterns pattern;
                for (int block = 0; block < 3; ++block)
                    engine.process(buffer, midi, params, transport, pattern);
                for (int ch = 0; ch < std::min(channels, 2); ++ch)
                    for (int i = 0; i < size; ++i)
                        ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
                for (int i = 0; i < size && channels > 2; ++i)
                    ASSERT_EQ(buffer.getSample(2, i), 0.0f) << "extra channels stay cleared";
                EXPECT_EQ(engine.sampleRate(), rate > 0.0 ? rate : 44100.0);
            }
}

namespace
{
// The buffer starts at 2 × 64 and is resized to the prepared size in the constructor.
struct Block
{
    SynthEngine engine;
    SynthParams params;
    Transport transport;
    LivePatterns pattern;
    juce::AudioBuffer<float> buffer{2, 64};
    juce::MidiBuffer midi;

    explicit Block(int size = 64, double rate = 48000.0)
    {
        engine.prepare(rate, size);
        buffer.setSize(2, size);
    }

    void run()
    {
        buffer.clear();
        engine.process(buffer, midi, params, transport, pattern);
        midi.clear();
    }
};
} // namespace

// Smoothing and glide step once per sub-block and the envelopes once per
// sample, so they show how the block was cut and where the event struck.
TEST(BlockProcessing, EventsSplitTheBlockIntoSubBlocksOfAtMostSixteen)
{
    const float fs = 48000.0f;
    Block b;
    b.params.mono = true;
    b.params.glide = 0.5f;
    b.params.cutoff = 1000.0f;
    b.run();

    b.params.cutoff = 3000.0f;
    b.midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    b.midi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8)100), 37);
    b.run();

    float cutoff = 1000.0f;
    for (int subBlock = 0; subBlock < 5; ++subBlock)
        cutoff = cutoff + (3000.0f - cutoff) * 0.25f;
    EXPECT_EQ(b.engine.modulationStage().cutoff(), cutoff);

    // The legato note at 37 glides in the two sub-blocks [37, 53) and [53, 64).
    const float gc = SynthEngine::blockCoefs(b.params, fs).glide;
    const Voice& v = b.engine.voices().voice(0);
    // Note 60 is 440 × 2^(-9/12), about 261.6 Hz. The mono voice starts the second key from there
    // and glides toward its target once in each of the two sub-blocks after 37.
    float freq = 440.0f * std::exp2(-9.0f / 12.0f);
    for (int subBlock = 0; subBlock < 2; ++subBlock)
        freq = freq + (v.targetFreq - freq) * gc;
    EXPECT_EQ(v.freq, freq);
}

// The two engines differ only by the note at 37. Samples 0 to 36 must match exactly, and sample 37
// must already differ.
TEST(BlockProcessing, AnEventActsExactlyAtItsSample)
{
    Block one, two;
    for (Block* b : {&one, &two})
    {
        b->params.aAttack = 0.05f;
        b->midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);
    }
    two.midi.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8)100), 37);
    one.run();
    two.run();
    for (int i = 0; i < 37; ++i)
        ASSERT_EQ(one.buffer.getSample(0, i), two.buffer.getSample(0, i)) << i;
    EXPECT_NE(one.buffer.getSample(0, 37), two.buffer.getSample(0, 37));

    // The second voice's attack ran for the 27 samples from 37 on.
    const float c = SynthEngine::envelopeCoef(0.05f, 48000.0f);
    // The attack steps once per sample toward 1.25, for the 27 samples from 37 up to 64.
    float level = 0.0f;
    for (int i = 37; i < 64; ++i)
        level = level + (1.25f - level) * c;
    EXPECT_EQ(two.engine.voices().voice(1).ampLevel, level);
}

// Both events sit on sample 10, and the one added second must win. Bend 12288 gives (12288 - 8192)
// / 8192 = 0.5.
TEST(BlockProcessing, EventsOnOneSampleKeepTheirOrder)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage first, second;
        bool gate;
        float bend;
    };
    const Case cases[] = {
        {"on then off", juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), juce::MidiMessage::noteOff(1, 60),
         false, 0.0f},
        {"off then on", juce::MidiMessage::noteOff(1, 60), juce::MidiMessage::noteOn(1, 60, (juce::uint8)100),
         true, 0.0f},
        {"bend down then up", juce::MidiMessage::pitchWheel(1, 0), juce::MidiMessage::pitchWheel(1, 12288),
         false, 0.5f},
        {"bend up then down", juce::MidiMessage::pitchWheel(1, 12288), juce::MidiMessage::pitchWheel(1, 0),
         false, -1.0f},
    };
    for (const auto& c : cases)
    {
        Block b;
        b.midi.addEvent(c.first, 10);
        b.midi.addEvent(c.second, 10);
        b.run();
        EXPECT_EQ(b.engine.voices().voice(0).gate, c.gate) << c.what;
        EXPECT_EQ(b.engine.modulationStage().midiBendValue(), c.bend) << c.what;
    }
}

// A deterministic storm of everything MIDI can carry, including note-offs that
// no note-on preceded, every controller and value, and 1000 events in a block.
TEST(BlockProcessing, AnyMidiStreamRendersFiniteOutput)
{
    for (bool mono : {false, true})
    {
        Block b(512);
        b.params.mono = mono;
        b.params.glide = 0.3f;
        b.params.resonance = 1.0f;
        juce::Random random(mono ? 7 : 3);
        for (int block = 0; block < 20; ++block)
        {
            // Every fourth block carries 1000 events. Channels run from 1 to 16, since nextInt
            // excludes the upper bound. The default case builds messages from any status byte from
            // 0x80 to 0xFF.
            const int events = block % 4 == 0 ? 1000 : random.nextInt(40);
            for (int i = 0; i < events; ++i)
            {
                const auto ch = random.nextInt({1, 17});
                const auto n = random.nextInt(128);
                const auto v = (juce::uint8)random.nextInt(128);
                juce::MidiMessage m;
                switch (random.nextInt(6))
                {
                    case 0:
                        m = juce::MidiMessage::noteOn(ch, n, v);
                        break;
                    case 1:
                        m = juce::MidiMessage::noteOff(ch, n, v);
                        break;
                    case 2:
                        m = juce::MidiMessage::controllerEvent(ch, n, v);
                        break;
                    case 3:
                        m = juce::MidiMessage::pitchWheel(ch, random.nextInt(16384));
                        break;
                    case 4:
                        m = juce::MidiMessage::aftertouchChange(ch, n, v);
                        break;
                    default:
                        m = juce::MidiMessage(random.nextInt({0x80, 0x100}), n, v);
                        break;
                }
                // Positions from -10 to 599 put some events before the block's start and others
                // past the end of a 512-sample block.
                b.midi.addEvent(m, random.nextInt({-10, 600}));
            }
            b.run();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE(std::isfinite(b.buffer.getSample(ch, i)))
                        << "mono " << mono << " block " << block;
            for (const auto& v : b.engine.voices())
                ASSERT_TRUE(std::isfinite(v.freq) && std::isfinite(v.ampLevel));
            // However many note-ons arrive, the mono key list may hold at most 128 entries, one
            // per MIDI note.
            ASSERT_LE(b.engine.voices().monoKeys().size(), 128u);
        }
    }
}
