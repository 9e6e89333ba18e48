/*
 * Renders the same generated input through EffectsChain three ways: with lanes off, with lanes
 * that may use AVX2, and with lanes held to SSE2. The three results must match bit for bit. render
 * feeds the input block by block and can rotate which effects are on from one block to the next.
 * It records each block's returned tube peak, every output sample and the right mix buffer. At the
 * end it adds the chain's filter memories, delay tap, master gain and both delay lines, so a
 * difference in state fails the test even when the outputs agree.
 */
#include "engine/effects/EffectsChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace morvek;

namespace
{
constexpr int length = 6000; // samples per scenario: several blocks, echoes and the switch-on of the delay

// Comparing bit patterns instead of floats lets a NaN output equal itself and keeps +0 and -0
// apart, so the vectors match only when the lanes reproduce the reference exactly.
uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

void appendBits(const float* v, size_t n, std::vector<uint32_t>& out)
{
    for (size_t i = 0; i < n; ++i)
        out.push_back(bitsOf(v[i]));
}

// Silence first (the biases must cancel exactly), then loud noise over two
// offset tones, with an enormous and an infinite sample now and then so that
// every clipper hits its clamp.
float inputSample(int i, int channel)
{
    if (i < 200)
        return 0.0f;
    // 997 and 1499 share no factor, so their first common multiple, 1494503, lies far past length
    // and no sample meets both branches.
    if (i % 997 == 0)
        return channel == 0 ? 1.0e30f : -1.0e30f;
    if (i % 1499 == 0)
        return channel == 0 ? -std::numeric_limits<float>::infinity()
                            : std::numeric_limits<float>::infinity();
    const unsigned seed = (unsigned)i * 2654435761u + (unsigned)channel * 40503u;
    // The top 24 bits of seed, scaled by 2^-23, run from 0 to just under 2, so noise lies in [-1,
    // 1).
    const float noise = (float)(seed >> 8) / 8388608.0f - 1.0f;
    const float tone = std::sin(0.01f * (float)i * (channel == 0 ? 1.0f : 1.5f));
    // Left reaches about 1.5 + 1 + 0.2 = 2.7 and right about -1.5 - 1 - 0.3 = -2.8, well past the
    // clippers' linear range.
    return 1.5f * noise + tone + (channel == 0 ? 0.2f : -0.3f);
}

struct Setting
{
    const char* name;
    void (*apply)(SynthParams&);
};

// Defaults leaves SynthParams as constructed, and the next two push every listed knob to one end;
// dlyTime 2.4 equals the longest time delayTargetSeconds returns. The last gives a sixteenth-note
// delay at 300 BPM, 60 / 300 / 4 = 0.05 s, with full feedback.
const Setting settings[] = {{"defaults", [](SynthParams&) {}},
                            {"highest",
                             [](SynthParams& p)
                             {
                                 p.tubeDrive = p.tubeWarmth = p.odDrive = p.odTone = p.fuzzGain =
                                     p.fuzzLevel = 1.0f;
                                 p.dlyTime = 2.4f;
                                 p.dlyFb = p.dlyMix = p.revSize = p.revDamp = p.revMix = p.masterVol = 1.0f;
                             }},
                            {"lowest",
                             [](SynthParams& p)
                             {
                                 p.tubeDrive = p.tubeWarmth = p.odDrive = p.odTone = p.fuzzGain =
                                     p.fuzzLevel = 0.0f;
                                 p.dlyTime = 0.0f;
                                 p.dlyFb = p.dlyMix = p.revSize = p.revDamp = p.revMix = p.masterVol = 0.0f;
                             }},
                            {"synced, fast", [](SynthParams& p)
                             {
                                 p.arpSync = false;
                                 p.arpBpm = 300.0f;
                                 p.dlySync = DelaySync::Sixteenth;
                                 p.dlyFb = 1.0f;
                             }}};

struct Format
{
    double rate;
    int block;
};

// Block sizes from one sample to 4096 leave partial final blocks: 6000 = 18 × 333 + 6, and blocks
// of 4096 leave a second block of 1904.
const Format formats[] = {{44100.0, 1}, {48000.0, 64}, {88200.0, 333}, {96000.0, 512}, {192000.0, 4096}};

struct Scenario
{
    SynthParams params;
    Format format;
    int channels;
    // -1 holds the effects of params; otherwise the on/off set changes every
    // block, counting through all sixteen from this one.
    int switching;
};

// Bits 0 to 3 of set choose overdrive, fuzz, delay and reverb; set 5, for example, turns on
// overdrive and delay only.
void setEffects(SynthParams& p, int set)
{
    p.odOn = (set & 1) != 0;
    p.fuzzOn = (set & 2) != 0;
    p.dlyOn = (set & 4) != 0;
    p.revOn = (set & 8) != 0;
}

// Every output sample, the mono right channel left in place, and the chain's
// state, peaks and delay lines at the end, as bits.
std::vector<uint32_t> render(const Scenario& s, bool lanes, bool avx2 = true)
{
    EffectsChain chain;
    chain.setLanes(lanes, avx2);
    chain.prepare(s.format.rate);
    juce::AudioBuffer<float> buffer(s.channels, s.format.block);
    std::vector<float> mixL((size_t)s.format.block), mixR((size_t)s.format.block);
    SynthParams p = s.params;
    std::vector<uint32_t> bits;
    for (int pos = 0, b = 0; pos < length; pos += s.format.block, ++b)
    {
        // The last block is shorter whenever the block size does not divide length.
        const int len = std::min(s.format.block, length - pos);
        for (int i = 0; i < len; ++i)
        {
            mixL[(size_t)i] = inputSample(pos + i, 0);
            mixR[(size_t)i] = inputSample(pos + i, 1);
        }
        // With switching 3, block 14 gets set (3 + 14) % 16 = 1, overdrive alone.
        if (s.switching >= 0)
            setEffects(p, (s.switching + b) % 16);
        buffer.clear();
        const bool stereo = s.channels > 1;
        // In mono the right output pointer is mixR itself, so process writes into its own right
        // input.
        float* right = stereo ? buffer.getWritePointer(1) : mixR.data();
        const float tubePeak = chain.process(mixL.data(), mixR.data(), buffer.getWritePointer(0), right,
                                             stereo, len, p, Transport{});
        bits.push_back(bitsOf(tubePeak));
        for (int c = 0; c < s.channels; ++c)
            appendBits(buffer.getReadPointer(c), (size_t)len, bits);
        // In stereo these bits only repeat the input; in mono they hold what process left there.
        appendBits(mixR.data(), (size_t)len, bits);
    }
    const EffectsChain::FilterMemory m = chain.filterMemory();
    for (const float* pair : {m.dc1In, m.dc1Out, m.dc2In, m.dc2Out, m.overdrive, m.delayFeedback})
        appendBits(pair, 2, bits);
    const EffectsChain::DelayTap tap = chain.delayTap();
    for (float f : {tap.time, tap.phase, chain.masterGain()})
        bits.push_back(bitsOf(f));
    bits.push_back((uint32_t)tap.write);
    const EffectsChain::DelayLines lines = chain.delayLines();
    appendBits(lines.l, (size_t)lines.length, bits);
    appendBits(lines.r, (size_t)lines.length, bits);
    return bits;
}
} // namespace

// The lanes, AVX2 ones where the processor has them and SSE2 ones, against the
// chain and limiter run sample by sample.
TEST(EffectsLanes, EveryScenarioGivesTheSameBitsAsTheReference)
{
    // 4 settings × 5 formats × 2 channel counts × 17 patterns give 680 scenarios, each rendered
    // three times.
    for (const Setting& setting : settings)
        for (const Format& format : formats)
            for (int channels : {1, 2})
                for (int set = -1; set < 16; ++set)
                {
                    // set -1 makes a switching scenario that starts from pattern 0; any other set
                    // fixes that pattern for every block.
                    Scenario s{{}, format, channels, set < 0 ? 0 : -1};
                    setting.apply(s.params);
                    if (set >= 0)
                        setEffects(s.params, set);
                    const std::string where =
                        std::string(setting.name) + ", " + std::to_string((int)format.rate) +
                        " Hz, blocks of " + std::to_string(format.block) +
                        (channels == 1 ? ", mono, " : ", stereo, ") +
                        (set < 0 ? std::string("switching") : "effects " + std::to_string(set));
                    const auto reference = render(s, false);
                    // ASSERT stops at the first scenario that differs, and where names it.
                    ASSERT_EQ(render(s, true), reference) << where;
                    ASSERT_EQ(render(s, true, false), reference) << where << ", no AVX2";
                }
}
