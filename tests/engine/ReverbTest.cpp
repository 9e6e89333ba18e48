#include "engine/effects/Reverb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The engine's reverb gives juce::Reverb's bits: at every common rate, across
// parameter changes mid-stream (the smoothing), freeze, a second prepare at
// the same rate (the lines keep their place) and at another (they start over),
// in blocks of many lengths, so that the lines' wraps and the ends of the
// gliding fall anywhere in a block; with the combs in AVX2 registers (where
// the processor has them) and without.
TEST(Reverb, MatchesJuceReverbBitForBit)
{
    for (const bool avx2 : {true, false})
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(avx2 ? "AVX2 where available" : "SSE2");
            juce::Reverb reference;
            morvek::Reverb ours;
            ours.avx2 = avx2;
            juce::Random random(7);
            constexpr int blockSizes[] = {300, 1, 37, 1000, 5, 128};
            std::vector<float> refL(1000), refR(1000), ourL(1000), ourR(1000);
            for (int round = 0; round < 60; ++round)
            {
                const int block = blockSizes[round % 6];
                if (round == 0 || round == 20 || round == 40)
                {
                    const double r = round == 40 ? 22050.0 : rate;
                    reference.setSampleRate(r);
                    ours.setSampleRate(r);
                    reference.reset();
                    ours.reset();
                }
                if (round % 7 == 0)
                {
                    juce::Reverb::Parameters p;
                    p.roomSize = random.nextFloat();
                    p.damping = random.nextFloat();
                    p.wetLevel = random.nextFloat();
                    p.dryLevel = random.nextFloat();
                    p.width = random.nextFloat();
                    p.freezeMode = round == 28 ? 1.0f : 0.0f;
                    reference.setParameters(p);
                    ours.setParameters(p);
                }
                for (int i = 0; i < block; ++i)
                {
                    refL[(size_t)i] = ourL[(size_t)i] = random.nextFloat() * 2.0f - 1.0f;
                    refR[(size_t)i] = ourR[(size_t)i] =
                        round % 5 == 4 ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                }
                reference.processStereo(refL.data(), refR.data(), block);
                ours.processStereo(ourL.data(), ourR.data(), block);
                ASSERT_EQ(std::memcmp(refL.data(), ourL.data(), block * sizeof(float)), 0)
                    << "round " << round;
                ASSERT_EQ(std::memcmp(refR.data(), ourR.data(), block * sizeof(float)), 0)
                    << "round " << round;
            }
        }
}
} // namespace
