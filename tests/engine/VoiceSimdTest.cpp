/*
 * Holds every vector voice path available on this processor to the scalar path, bit for bit.
 * render drives a whole SynthEngine through a scenario block by block: each block's MIDI goes
 * through process, and internal notes go to handleEvent before it. After the audio, it appends the
 * bits of every voice's state and the noise seed. The scenario test compares each path's audio and
 * state with a scalar reference through firstDifference. A second test feeds hand-built voice
 * states straight to renderVoices, and two more check sinCycle and which paths are reported
 * available.
 */
#include "engine/voice/VoiceSimd.h"
#include "engine/SynthEngine.h"
#include "engine/dsp/FastSin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace morvek;

namespace
{
// Copying the bits makes comparisons exact: 0.0f and -0.0f differ, and NaNs with the same bits
// compare equal, which == would not do.
uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The paths to hold against the per-voice one on this processor.
std::vector<VoicePath> lanePaths()
{
    // Scalar is left out because it is the reference each path is compared against.
    std::vector<VoicePath> paths;
    for (VoicePath p : {VoicePath::Sse2, VoicePath::Avx2, VoicePath::Auto})
        if (voicePathAvailable(p))
            paths.push_back(p);
    return paths;
}

const char* nameOf(VoicePath p)
{
    switch (p)
    {
        case VoicePath::Sse2:
            return "SSE2";
        case VoicePath::Avx2:
            return "AVX2";
        case VoicePath::Auto:
            return "auto";
        // Scalar, and any other value, prints as "scalar".
        default:
            return "scalar";
    }
}

// Every field that rendering reads or writes, as bits.
void appendVoiceBits(const Voice& v, std::vector<uint32_t>& out)
{
    const float floats[] = {v.freq,     v.targetFreq,   v.phase1,       v.uniPhase1[0],   v.uniPhase1[1],
                            v.phase2,   v.uniPhase2[0], v.uniPhase2[1], v.phase3,         v.subPhase,
                            v.ampLevel, v.filtLevel,    v.glideCoef,    v.ladderL.prevIn, v.ladderR.prevIn};
    for (float f : floats)
        out.push_back(bitsOf(f));
    for (int i = 0; i < 4; ++i)
        for (float f : {v.ladderL.stage[i], v.ladderL.sat[i], v.ladderR.stage[i], v.ladderR.sat[i]})
            out.push_back(bitsOf(f));
    // The bools and the two stage values go in as 32-bit integers, so a gate or stage mismatch is
    // found the same way as a float mismatch.
    for (int32_t i : {(int32_t)v.active, (int32_t)v.gate, (int32_t)v.sustained, v.ampStage, v.filtStage})
        out.push_back((uint32_t)i);
}

// One played event: MIDI at its sample, or an internal note (slide, accent)
// handed to the note handling at the start of the block that holds it.
struct Event
{
    int sample;
    int type;
    int note;
    float value;
    bool internal = false;
    bool accent = false;
    bool slide = false;
};

// Each key gets a note-on at sample on and a note-off at off. The default 0.8 becomes MIDI
// velocity 101, since 0.8 * 127 = 101.6 is truncated.
std::vector<Event> notes(std::initializer_list<int> keys, int on, int off, float velocity = 0.8f)
{
    std::vector<Event> out;
    for (int k : keys)
    {
        out.push_back({on, NoteOn, k, velocity});
        out.push_back({off, NoteOff, k, 1.0f});
    }
    return out;
}

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pitch bend maps -1..1 around the centre 8192: 0.7 gives 8192 + 5733 = 13925, and -1 gives 1. Any
// type other than NoteOn, NoteOff and PitchBend is sent as a controller whose number is the note
// field, with its value scaled by 127.
juce::MidiMessage toMidi(const Event& e)
{
    switch (e.type)
    {
        case NoteOn:
            return juce::MidiMessage::noteOn(1, e.note, (juce::uint8)(e.value * 127.0f));
        case NoteOff:
            return juce::MidiMessage::noteOff(1, e.note);
        case PitchBend:
            return juce::MidiMessage::pitchWheel(1, 8192 + (int)(e.value * 8191.0f));
        default:
            return juce::MidiMessage::controllerEvent(1, e.note, (int)(e.value * 127.0f));
    }
}

struct Scenario
{
    const char* name;
    double sampleRate;
    int blockSize;
    int length; // samples
    // A captureless lambda converts to this pointer; it edits the parameters and the step pattern
    // before the engine is set up.
    void (*patch)(SynthParams&, Pattern&);
    std::vector<Event> events;
};

struct Take
{
    std::vector<float> left, right;
    std::vector<uint32_t> state;
};

Take render(const Scenario& s, VoicePath path)
{
    // Denormals stay off on this thread for the whole take, so every path treats tiny values the
    // same way.
    const juce::ScopedNoDenormals noDenormals;
    SynthEngine engine;
    engine.voices().setPath(path);
    engine.prepare(s.sampleRate, s.blockSize);
    SynthParams params;
    Pattern steps;
    s.patch(params, steps);
    const LivePatterns pattern(PatternSet::copiesOf(steps));
    const Transport transport;
    // Coefficients are worked out once from the patched parameters and reused for every internal
    // event.
    const BlockCoefs coefs = SynthEngine::blockCoefs(params, (float)s.sampleRate);

    Take take;
    juce::AudioBuffer<float> buffer(2, s.blockSize);
    for (int pos = 0; pos < s.length; pos += s.blockSize)
    {
        // The last block is shorter when the length is not a multiple of the block size: 12000
        // samples in blocks of 512 make 23 full blocks and one of 224.
        const int n = std::min(s.blockSize, s.length - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        for (const Event& e : s.events)
        {
            // Only events in [pos, pos + n) are sent. An event at sample == length, such as a
            // release at n in an n-sample scenario, never reaches the engine.
            if (e.sample < pos || e.sample >= pos + n)
                continue;
            // Internal events take effect at the start of their block, at offset 0 and before
            // process runs. MIDI events keep their offset within the block.
            if (e.internal)
                engine.handleEvent({0, e.type, e.note, e.value, e.accent, e.slide, true}, params, coefs);
            else
                midi.addEvent(toMidi(e), e.sample - pos);
        }
        engine.process(buffer, midi, params, transport, pattern);
        take.left.insert(take.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        take.right.insert(take.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
    }
    // Every voice is appended, active or not, so idle voices left in different states also fail
    // the comparison.
    for (const Voice& v : engine.voices())
        appendVoiceBits(v, take.state);
    take.state.push_back(engine.voices().noiseSeed());
    return take;
}

std::vector<uint32_t> bitsOf(const std::vector<float>& x)
{
    std::vector<uint32_t> out;
    for (float f : x)
        out.push_back(bitsOf(f));
    return out;
}

// Index of the first element whose bits differ, or -1 when all agree.
long firstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // If the common prefix matches but the sizes differ, the shorter size is the first difference:
    // sizes 3 and 5 with equal prefixes give 3.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return (long)i;
    return a.size() == b.size() ? -1 : (long)common;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    return firstDifference(bitsOf(a), bitsOf(b));
}

// Lifts unison detune and the osc 3, sub and noise levels above zero, so those parts are rendered.
void everyFeature(SynthParams& p)
{
    p.uniDetune = 0.6f;
    p.osc3Level = 0.5f;
    p.subLevel = 0.4f;
    p.noiseLevel = 0.3f;
}

std::vector<Event> lfoRun(int length)
{
    // A three-note chord held for three quarters of the take, released at 9000 of 12000 samples,
    // which leaves the rest for release tails.
    return notes({48, 55, 60}, 0, length * 3 / 4);
}
} // namespace

TEST(SinCycle, WithinTwoTenMillionthsOverACycle)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    double worst = 0.0;
    // Keeps the worst absolute error of sinCycle, whose argument is a fraction of a cycle, against
    // the double-precision sine.
    auto check = [&](float t)
    { worst = std::max(worst, std::abs(sinCycle(t) - std::sin(twoPi * (double)t))); };
    // The folds' edges and their neighbours, then a dense sweep of the cycle.
    for (float edge : {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f})
    {
        if (edge < 1.0f)
            check(edge);
        // Walks 64 representable floats down and up from each eighth with nextafter. Values that
        // reach 1.0 are skipped, since the cycle is checked on [0, 1).
        float below = edge, above = edge;
        for (int i = 0; i < 64; ++i)
        {
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, 1.0f);
            check(below);
            if (above < 1.0f)
                check(above);
        }
    }
    constexpr int steps = 1 << 20;
    for (int i = 0; i < steps; ++i)
        check((float)i / (float)steps + 0.3f / (float)steps);
    EXPECT_LT(worst, 2e-7);
    // Compared as bits, so a -0.0f result fails.
    EXPECT_EQ(bitsOf(sinCycle(0.0f)), 0u) << "exactly zero at the start of the cycle";
    EXPECT_EQ(sinCycle(0.25f), 1.0f);
    EXPECT_EQ(sinCycle(0.75f), -1.0f);
}

TEST(VoicePaths, EngineScenariosGiveTheSameBitsOnEveryPath)
{
    using P = SynthParams&;
    using S = Pattern&;
    const int n = 12000;
    // Scenarios vary the sample rate, the block size (1, 3, 7, 17 and 33 are not multiples of 16),
    // voice count, waveforms, filter modes, glide, mono, internal slides and accents, the
    // arpeggiator, stealing, zero-length envelopes, bend, mod wheel, sustain pedal and LFOs. The
    // threshold pair sets each level just at and just above the point where its feature turns on.
    const Scenario scenarios[] = {
        {"defaults, chord released", 48000.0, 512, n, [](P, S) {}, notes({45, 52, 57, 64}, 10, 6000)},
        {"every feature, eight voices", 48000.0, 256, n, [](P p, S) { everyFeature(p); },
         notes({36, 40, 43, 47, 50, 53, 57, 60}, 0, 9000)},
        {"square, triangle, sine; pulse 0.3", 44100.0, 64, n,
         [](P p, S)
         {
             // The comma operator runs each assignment in turn, left to right.
             p.osc1Wave = Waveform::Square, p.osc2Wave = Waveform::Triangle, p.osc3Wave = Waveform::Sine,
             p.osc3Level = 0.7f, p.pulseWidth = 0.3f;
         },
         notes({40, 47, 59}, 0, 8000)},
        {"sines with unison, sub and noise", 96000.0, 100, n,
         [](P p, S)
         {
             everyFeature(p);
             p.osc1Wave = p.osc2Wave = p.osc3Wave = Waveform::Sine;
         },
         notes({60, 64, 67, 71, 74}, 5, 10000)},
        {"triangles, square osc 3, unison", 88200.0, 17, n,
         [](P p, S)
         {
             everyFeature(p);
             p.osc1Wave = p.osc2Wave = Waveform::Triangle, p.osc3Wave = Waveform::Square, p.pulseWidth = 0.9f;
         },
         notes({30, 90}, 0, n)},
        {"LP12, hot", 48000.0, 64, n,
         [](P p, S)
         { p.filterMode = FilterMode::LP12, p.resonance = 1.0f, p.filterDrive = 1.0f, p.cutoff = 20000.0f; },
         notes({36, 48, 96}, 0, 7000)},
        {"BP with unison", 48000.0, 64, n,
         [](P p, S)
         { p.filterMode = FilterMode::BP, p.resonance = 0.8f, p.uniDetune = 1.0f, p.envAmt = -1.0f; },
         notes({41, 53}, 0, 7000)},
        {"HP, every feature", 192000.0, 4096, n * 2,
         [](P p, S) { everyFeature(p), p.filterMode = FilterMode::HP, p.cutoff = 300.0f; },
         notes({24, 36, 48, 60, 72, 84, 96, 108}, 0, 20000)},
        {"unison at the threshold stays off", 48000.0, 16, n,
         [](P p, S)
         { p.uniDetune = 0.002f, p.osc3Level = 0.0005f, p.subLevel = 0.0005f, p.noiseLevel = 0.0005f; },
         notes({50, 62}, 0, n)},
        {"just above the thresholds", 48000.0, 16, n,
         [](P p, S)
         { p.uniDetune = 0.0021f, p.osc3Level = 0.00051f, p.subLevel = 0.00051f, p.noiseLevel = 0.00051f; },
         notes({50, 62}, 0, n)},
        {"glide in poly", 44100.0, 33, n, [](P p, S) { p.glide = 0.6f; },
         notes({40}, 0, 4000) + notes({52, 47}, 3000, 9000) + notes({64}, 6000, n)},
        {"mono legato with glide", 48000.0, 128, n,
         [](P p, S) { p.mono = true, p.glide = 0.4f, everyFeature(p); },
         notes({40}, 0, 9000) + notes({43}, 2000, 5000) + notes({47}, 4000, 11000)},
        {"internal slides and accents", 48000.0, 64, n, [](P p, S) { p.noiseLevel = 0.2f; },
         std::vector<Event>{{0, NoteOn, 45, 0.9f, true, true, false},
                            {2000, NoteOn, 52, 0.9f, true, false, true},
                            {2001, NoteOff, 45, 0.0f, true},
                            {4000, NoteOn, 40, 0.7f, true, true, true},
                            {4001, NoteOff, 52, 0.0f, true},
                            {7000, NoteOff, 40, 0.0f, true}}},
        {"acid pattern on the arpeggiator", 48000.0, 64, n * 2,
         [](P p, S pattern)
         {
             p.arpOn = true, p.arpPattern = true, p.arpSync = false, p.arpBpm = 180.0f, p.noiseLevel = 0.1f;
             for (int i = 0; i < Pattern::numSteps; ++i)
             {
                 // Every step is on. Steps 0, 3, 6, ... carry an accent and steps 1, 5, 9, 13 a
                 // slide, so step 1 is on with a slide and step 3 is on with an accent.
                 pattern.flags[(size_t)i] =
                     (uint8_t)(StepOn | (i % 3 == 0 ? StepAccent : 0) | (i % 4 == 1 ? StepSlide : 0));
                 // Notes cycle through -6..6: step 0 is -6, step 1 is -1, step 2 is 4 and step 3
                 // is -4.
                 pattern.notes[(size_t)i] = (int8_t)((i * 5) % 13 - 6);
             }
         },
         notes({45}, 0, n * 2)},
        {"stealing with noise, short releases", 48000.0, 32, n,
         [](P p, S) { p.noiseLevel = 0.5f, p.aRelease = 0.01f, p.fRelease = 0.003f, p.uniDetune = 0.3f; },
         notes({40, 41, 42, 43}, 0, 500) + notes({44, 45, 46, 47}, 600, 3000) +
             notes({48, 49, 50}, 900, 4000) + notes({51, 52, 53, 54}, 1200, 1900) + notes({55}, 5000, 5100)},
        {"fastest envelopes, sustain 0", 48000.0, 7, n,
         [](P p, S)
         {
             // With blocks of 7, the notes at 300 and 301 fall in neighbouring blocks, 294..300
             // and 301..307. Note 69 at 4000 and 4003 is pressed and released within the single
             // block 3997..4003.
             p.aAttack = p.aDecay = p.aRelease = p.fAttack = p.fDecay = p.fRelease = 0.0f;
             p.aSustain = p.fSustain = 0.0f;
         },
         notes({50}, 0, 200) + notes({57, 62}, 300, 301) + notes({69}, 4000, 4003)},
        {"one-sample blocks, bend and mod wheel", 48000.0, 1, 3000, [](P p, S) { everyFeature(p); },
         notes({55, 59}, 0, 3000) + std::vector<Event>{{100, PitchBend, 0, 0.7f},
                                                       {900, Controller, 1, 1.0f},
                                                       {2000, PitchBend, 0, -1.0f}}},
        {"sustain pedal", 44100.0, 3, 6000, [](P p, S) { p.aRelease = 0.02f; },
         std::vector<Event>{{0, Controller, 64, 1.0f}} + notes({60, 67}, 10, 500) +
             std::vector<Event>{{3000, Controller, 64, 0.0f}}},
        {"LFO 1 sine on cutoff, LFO 2 triangle on pitch", 48000.0, 512, n,
         [](P p, S)
         {
             // LFO 2 keeps its default shape and destination; only its depth and rate change.
             p.lfo1Shape = LfoShape::Sine, p.lfo1Dest = LfoDest::Cutoff, p.lfo1Depth = 1.0f,
             p.lfo2Depth = 0.8f, p.lfo2Rate = 30.0f;
         },
         lfoRun(n)},
        {"LFO 1 saw on amplitude, LFO 2 square on resonance", 48000.0, 512, n,
         [](P p, S)
         {
             p.lfo1Shape = LfoShape::Saw, p.lfo1Dest = LfoDest::Amp, p.lfo1Depth = 1.0f, p.lfo1Rate = 20.0f;
             p.lfo2Shape = LfoShape::Square, p.lfo2Dest = LfoDest::Resonance, p.lfo2Depth = 1.0f,
             p.lfo2Rate = 12.0f;
         },
         lfoRun(n)},
        {"sample-and-hold LFOs on pitch and cutoff", 96000.0, 4096, n * 2,
         [](P p, S)
         {
             everyFeature(p);
             p.lfo1Shape = LfoShape::SampleHold, p.lfo1Dest = LfoDest::Pitch, p.lfo1Depth = 0.5f,
             p.lfo1Rate = 25.0f;
             p.lfo2Shape = LfoShape::SampleHold, p.lfo2Dest = LfoDest::Cutoff, p.lfo2Depth = 1.0f,
             p.lfo2Rate = 40.0f;
         },
         lfoRun(n * 2)},
    };

    for (const Scenario& s : scenarios)
    {
        // The scalar take is rendered once per scenario. Each available vector path, Auto
        // included, must match its left channel, right channel and final state exactly.
        const Take reference = render(s, VoicePath::Scalar);
        for (VoicePath path : lanePaths())
        {
            const Take take = render(s, path);
            EXPECT_EQ(firstDifference(take.left, reference.left), -1) << s.name << ", " << nameOf(path);
            EXPECT_EQ(firstDifference(take.right, reference.right), -1) << s.name << ", " << nameOf(path);
            EXPECT_EQ(firstDifference(take.state, reference.state), -1) << s.name << ", " << nameOf(path);
        }
    }
}

// Voice states that note handling rarely leaves, rendered directly: each lane
// must take its own envelope transitions, end on its own sample and draw its
// own noise.
TEST(VoicePaths, VoicesInEveryStateGiveTheSameBits)
{
    struct Case
    {
        const char* name;
        int numSamples;
        float uniDetune, noiseLevel;
    };
    const Case cases[] = {
        {"sixteen samples, unison and noise", 16, 0.5f, 0.3f},
        {"five samples, plain", 5, 0.0f, 0.0f},
        {"one sample, noise only", 1, 0.0f, 0.4f},
        {"empty call still ends idle voices", 0, 0.5f, 0.3f},
        {"longer than a sub-block", 20, 0.5f, 0.3f},
    };
    const float fs = 48000.0f;
    for (const Case& c : cases)
    {
        // The context's envelope coefficients are set directly below, not computed from these
        // parameters.
        SynthParams params;
        params.uniDetune = c.uniDetune;
        params.noiseLevel = c.noiseLevel;
        params.osc3Level = 0.3f;
        params.fRelease = params.aRelease = 0.0005f;
        VoiceCtx ctx;
        ctx.params = &params;
        ctx.sampleRate = fs;
        ctx.ampAttack = ctx.filtAttack = 0.3f;
        ctx.ampDecay = ctx.filtDecay = 0.2f;
        ctx.ampRelease = ctx.filtRelease = 0.4f;
        ctx.glideCoef = 0.05f;
        ctx.numSamples = c.numSamples;

        // Ten voices, one of them silent in the middle, so that a batch of
        // eight is followed by one more.
        constexpr int count = 10;
        Voice start[count];
        const int32_t stages[count] = {Attack, Decay,  Sustain, Release, Idle,
                                       7,      Attack, Release, Decay,   Attack};
        const float levels[count] = {0.99f, 0.20005f, 0.8f, 0.00011f, 0.3f, 0.5f, 0.0f, 0.6f, 0.9f, 0.4f};
        for (int i = 0; i < count; ++i)
        {
            Voice& v = start[i];
            v.active = i != 5;
            v.gate = true;
            v.note = 36 + 7 * i;
            v.accent = i % 3 == 0;
            v.velocity = 0.3f + 0.07f * (float)i;
            v.freq = 60.0f * (float)(i + 1);
            // Odd voices glide toward 1.5 times their frequency. Only voice 2 has a glide
            // coefficient of its own; the others have 0, which leaves ctx.glideCoef to apply.
            v.targetFreq = v.freq * (i % 2 ? 1.5f : 1.0f);
            v.glideCoef = i == 2 ? 0.4f : 0.0f;
            v.ampStage = stages[i];
            // Filter stage and level read the arrays backwards, so each voice pairs a different
            // amp state with a different filter state: voice 0 has amp Attack at 0.99 and filter
            // Attack at 0.4.
            v.filtStage = stages[count - 1 - i];
            v.ampLevel = levels[i];
            v.filtLevel = levels[count - 1 - i];
            v.phase1 = 0.11f * (float)i;
            v.subPhase = 0.999f - 0.05f * (float)i;
            v.ladderL.stage[3] = v.ladderR.stage[1] = 0.1f * (float)i;
        }

        // 32 samples cover the longest case of 20. The buffers start at zero, so samples past
        // numSamples must match too.
        std::vector<float> refL(32), refR(32);
        Voice reference[count];
        std::copy(start, start + count, reference);
        // Every path starts from the same seed, so matching seeds afterwards show each path drew
        // noise the same number of times.
        unsigned refSeed = 99;
        renderVoices(reference, count, refL.data(), refR.data(), ctx, refSeed, VoicePath::Scalar);
        std::vector<uint32_t> refBits;
        for (const Voice& v : reference)
            appendVoiceBits(v, refBits);

        for (VoicePath path : lanePaths())
        {
            std::vector<float> left(32), right(32);
            Voice voices[count];
            // Each path starts from a fresh copy of the same states.
            std::copy(start, start + count, voices);
            unsigned seed = 99;
            renderVoices(voices, count, left.data(), right.data(), ctx, seed, path);
            std::vector<uint32_t> bits;
            for (const Voice& v : voices)
                appendVoiceBits(v, bits);
            EXPECT_EQ(firstDifference(left, refL), -1) << c.name << ", " << nameOf(path);
            EXPECT_EQ(firstDifference(right, refR), -1) << c.name << ", " << nameOf(path);
            EXPECT_EQ(firstDifference(bits, refBits), -1) << c.name << ", " << nameOf(path);
            EXPECT_EQ(seed, refSeed) << c.name << ", " << nameOf(path);
        }
    }
}

TEST(VoicePaths, AutoAndScalarAreAlwaysAvailable)
{
    EXPECT_TRUE(voicePathAvailable(VoicePath::Auto));
    EXPECT_TRUE(voicePathAvailable(VoicePath::Scalar));
    EXPECT_TRUE(voicePathAvailable(bestVoicePath()));
    EXPECT_NE(bestVoicePath(), VoicePath::Auto);
}
