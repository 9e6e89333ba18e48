// The eight patterns, their lengths, switching and the chain, against the
// patterns played alone.

#include "tests/engine/ArpRig.h"

#include <map>
#include <sstream>

using namespace arptest;

namespace
{

// Every step sounds a note of its own (rests and accents too), so a step
// played from the wrong pattern or at the wrong place shows.
Pattern numbered(int base)
{
    Pattern pattern;
    for (int s = 0; s < Pattern::numSteps; ++s)
    {
        pattern.flags[(size_t)s] = (uint8_t)(s % 5 == 3 ? 0 : StepOn | (s % 3 == 0 ? StepAccent : 0));
        pattern.notes[(size_t)s] = (int8_t)(base + s);
    }
    return pattern;
}

// The note-ons of a run by their step index since the clock's position 0:
// "note" or "note a" for an accent.
std::map<int64_t, std::string> stepsPlayed(const ArpRig& rig, double firstBeat, int rate)
{
    const double stepBeats = Arpeggiator::beats[rate];
    const double beatsPerSample = rig.transport.bpm / 60.0 / fs;
    std::map<int64_t, std::string> steps;
    for (const auto& p : rig.of(NoteOn))
    {
        const double beat = firstBeat + (double)p.sample * beatsPerSample;
        const auto k = (int64_t)std::llround(beat / stepBeats);
        steps[k] = std::to_string(p.event.note) + (p.event.accent ? " a" : "");
    }
    return steps;
}

struct Playing
{
    const char* chain; // empty: chain off
    int select;
    bool host;
    int fromBar; // host playback starts at this bar
};

std::map<int64_t, std::string> play(const PatternSet& set, const Playing& run, int rate, int numSteps)
{
    ArpRig rig;
    rig.patterns = set;
    rig.params.arpPattern = true;
    rig.params.arpRate = static_cast<ArpRate>(rate);
    rig.params.arpSync = run.host;
    rig.params.arpBpm = 120.0f;
    rig.params.ptnChain = run.chain[0] != '\0';
    rig.params.ptnSelect = static_cast<PatternSlot>(run.select);
    if (rig.params.ptnChain)
        rig.patterns.readChainText(run.chain);
    const double firstBeat = run.host ? 4.0 * (run.fromBar - 1) : 0.0;
    rig.transport = {run.host, run.host, run.host, 120.0, firstBeat};
    rig.hostRuns = run.host;
    rig.press(48);
    const double stepSamples = Arpeggiator::beats[rate] * 60.0 / 120.0 * fs;
    rig.run((int64_t)std::ceil(numSteps * stepSamples), 256);
    return stepsPlayed(rig, firstBeat, rate);
}

PatternSet sixteenAndTwelve()
{
    PatternSet set;
    set.patterns[0] = numbered(-20);
    set.patterns[1] = numbered(0);
    set.lengths[1] = 12;
    return set;
}

} // namespace

// A chain A B of lengths 16 and 12 plays, step for step, what A and B play
// alone for their lengths, in turn: on the arpeggiator's own clock from its
// first entry, and under the host's clock from wherever the host starts, the
// chain's step 0 lying on the host's position 0.
TEST(PatternChain, PlaysEachPatternAsItPlaysAloneInTurn)
{
    const PatternSet set = sixteenAndTwelve();
    const int song = 16 + 12;
    for (int rate = 0; rate < 6; ++rate)
        for (const Playing chained :
             {Playing{"AB", 0, false, 1}, Playing{"AB", 0, true, 1}, Playing{"AB", 0, true, 7}})
        {
            SCOPED_TRACE("rate " + std::to_string(rate) + (chained.host ? " host from bar " : " own clock") +
                         (chained.host ? std::to_string(chained.fromBar) : ""));
            const int numSteps = 3 * song;
            const auto alone = std::map<int, std::map<int64_t, std::string>>{
                {0, play(set, {"", 0, false, 1}, rate, numSteps)},
                {1, play(set, {"", 1, false, 1}, rate, numSteps)}};
            const auto steps = play(set, chained, rate, numSteps);
            ASSERT_GE(steps.size(), (size_t)song) << "whole cycles played";
            for (const auto& [k, played] : steps)
            {
                const int64_t inSong = ((k % song) + song) % song;
                const int pattern = inSong < 16 ? 0 : 1;
                const int64_t step = pattern == 0 ? inSong : inSong - 16;
                const auto& own = alone.at(pattern);
                const auto expected = own.find(step);
                ASSERT_NE(expected, own.end()) << "step " << k << " sounds, but not alone";
                EXPECT_EQ(played, expected->second) << "step " << k;
            }
            // Every step that sounds alone sounds in the chain.
            size_t sounding = 0;
            for (int64_t k = steps.begin()->first; k <= steps.rbegin()->first; ++k)
            {
                const int64_t inSong = ((k % song) + song) % song;
                const auto& own = alone.at(inSong < 16 ? 0 : 1);
                sounding += own.count(inSong < 16 ? inSong : inSong - 16);
            }
            EXPECT_EQ(steps.size(), sounding);
        }
}

// A switch while the line plays waits for the end of the playing pattern's
// cycle; with the arpeggio stopped it is taken at once.
TEST(PatternChain, ASwitchLandsAtTheEndOfTheCycle)
{
    struct Case
    {
        const char* what;
        int lengthA;
        int switchAtStep; // -1: before the key
        int firstStepOfB;
    };
    const Case cases[] = {
        {"mid-cycle, sixteen steps", 16, 5, 16}, {"on the last step", 16, 15, 16},
        {"mid-cycle, twelve steps", 12, 3, 12},  {"in the second cycle", 12, 14, 24},
        {"stopped: at once", 16, -1, 0},
    };
    const double stepSamples = 0.25 * 60.0 / 120.0 * fs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ArpRig rig;
        rig.patterns = sixteenAndTwelve();
        rig.patterns.lengths[0] = (uint8_t)c.lengthA;
        rig.patterns.lengths[1] = 16;
        rig.params.arpPattern = true;
        rig.params.arpSync = false;
        rig.params.arpBpm = 120.0f;
        if (c.switchAtStep < 0)
            rig.params.ptnSelect = PatternSlot::B;
        rig.press(48);
        // Blocks of 64 samples: the switch arrives within the step it names.
        for (int64_t step = 0; step < 40; ++step)
        {
            if (step == c.switchAtStep)
            {
                rig.run(64, 64);
                rig.params.ptnSelect = PatternSlot::B;
            }
            while ((double)rig.now < (double)(step + 1) * stepSamples)
                rig.block(64);
        }
        const auto steps = stepsPlayed(rig, 0.0, 3);
        for (const auto& [k, played] : steps)
        {
            const bool isB = k >= c.firstStepOfB;
            const int64_t step = isB ? (k - c.firstStepOfB) % 16 : k % c.lengthA;
            const Pattern& expected = rig.patterns.patterns[isB ? 1 : 0];
            EXPECT_EQ(played, std::to_string(48 + expected.notes[(size_t)step]) +
                                  ((expected.flags[(size_t)step] & StepAccent) != 0 ? " a" : ""))
                << "step " << k;
        }
        EXPECT_EQ(rig.arp.playingPattern.load(), 1);
    }
}
