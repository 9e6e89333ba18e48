// Steps that vary from cycle to cycle: chance, condition and ratchet, their
// text form, and that the same position always plays the same notes.

#include "tests/engine/ArpRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace morvek;
using namespace arptest;

namespace
{
// Samples per beat at 120 BPM, taken from the rig's sample rate fs.
constexpr double samplesPerBeat = fs * 60.0 / 120.0;

// Joins count copies with ';' and no trailing separator, so repeatItem("0:0", 3) is "0:0;0:0;0:0"
// and a count of 0 gives "".
std::string repeatItem(const std::string& item, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ";" : "") + item;
    return text;
}

// Builds StepOptions from ints, narrowing each to uint8_t.
StepOptions optionsOf(int chance, int cycle, int of, int ratchet)
{
    StepOptions o;
    o.chance = (uint8_t)chance;
    o.cycle = (uint8_t)cycle;
    o.of = (uint8_t)of;
    o.ratchet = (uint8_t)ratchet;
    return o;
}

// Pattern mode with a 0.5 gate at 120 BPM. The rate is an index cast to ArpRate, and the tests
// index stepSamples and Arpeggiator::beats with it.
void setupPatternRig(ArpRig& rig, int rate, float swing)
{
    rig.params.arpPattern = true;
    rig.params.arpRate = (ArpRate)rate;
    rig.params.arpSwing = swing;
    rig.params.arpGate = 0.5f;
    rig.params.arpBpm = 120.0f;
}

// One step of a pattern of length 1, played for `cycles` cycles: how many
// cycles it sounded in.
int playedCycles(int chance, uint32_t seed, int cycles)
{
    ArpRig rig;
    setupPatternRig(rig, 5, 0.0f);
    // With length 1 every cycle is the same step, so each note-on marks one cycle in which the
    // step sounded.
    rig.patterns.lengths[0] = 1;
    rig.pattern.flags[0] = StepOn;
    rig.pattern.options[0].chance = (uint8_t)chance;
    rig.pattern.seed = seed;
    rig.press(48);
    // Stops half a step before step number cycles would begin, so exactly cycles steps start.
    rig.run((int64_t)((cycles - 0.5) * stepSamples[5]), 512);
    return (int)rig.of(NoteOn).size();
}
} // namespace

TEST(StepOptionsText, ItemsGainFieldsOnlyForTheOptionsTheyHave)
{
    // Fifteen items after the first stay "0:0".
    const std::string plain = repeatItem("0:0", 16);
    // Fields follow the order chance cN, cycle/of, ratchet rN, each written only when not at its
    // default. A seed of 0 writes no tail; any other seed appends #seed, up to 4294967295.
    struct Case
    {
        StepOptions options;
        uint32_t seed;
        const char* firstItem;
        const char* tail;
    } cases[] = {
        {StepOptions{}, 0, "5:3", ""},
        {optionsOf(50, 0, 0, 1), 0, "5:3:c50", ""},
        {optionsOf(100, 1, 2, 1), 0, "5:3:1/2", ""},
        {optionsOf(100, 0, 0, 4), 0, "5:3:r4", ""},
        {optionsOf(25, 3, 4, 2), 0, "5:3:c25:3/4:r2", ""},
        {optionsOf(75, 2, 3, 3), 4294967295u, "5:3:c75:2/3:r3", "#4294967295"},
        {StepOptions{}, 42, "5:3", "#42"},
    };
    for (const auto& c : cases)
    {
        Pattern pattern;
        pattern.flags[0] = 5;
        pattern.notes[0] = 3;
        pattern.options[0] = c.options;
        pattern.seed = c.seed;
        // substr(3) drops the leading "0:0" but keeps its ';', so the case's first item slots in
        // ahead of it.
        const std::string text = std::string(c.firstItem) + plain.substr(3) + c.tail;
        EXPECT_EQ(pattern.toString(), text);
        const auto read = Pattern::fromString(text);
        ASSERT_TRUE(read) << text;
        // Reading the text back must give the same pattern, options and seed included.
        EXPECT_TRUE(*read == pattern) << text;
    }
}

TEST(StepOptionsText, EarlierTextsReadAsBeforeAndBadFieldsAreRefused)
{
    // What earlier versions read, including what they passed over after an
    // item, still reads to a pattern without options.
    for (const std::string& text :
         {repeatItem("7:-24", 16), repeatItem("1:0", 16) + ";1:0", repeatItem("3:12 ", 16)})
    {
        // The texts: sixteen items with a negative note, seventeen items, and items each followed
        // by a space. All must read with seed 0 and every step's options at their defaults.
        const auto read = Pattern::fromString(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->seed, 0u);
        for (const auto& o : read->options)
            EXPECT_TRUE(o.isDefault()) << text;
    }
    // Each bad item comes after fifteen good ones, so only its own field is at fault. The bad
    // fields are c30 (the other tests read 25, 50 and 75), a bare c, ratchets 5 and 0, conditions
    // 0/2, 3/2 and 1/5, an unknown field, empty fields, an empty or non-numeric seed, and a seed
    // one past 32 bits.
    for (const char* bad : {"1:0:c30", "1:0:c", "1:0:r5", "1:0:r0", "1:0:0/2", "1:0:3/2", "1:0:1/5", "1:0:x",
                            "1:0:", "1:0:c50:", "1:0#", "1:0#x", "1:0#4294967296"})
    {
        EXPECT_FALSE(Pattern::fromString(repeatItem("0:0", 15) + ";" + bad)) << bad;
    }
}

TEST(StepOptionsText, ClicksStepThroughEveryValueAndBackToTheDefault)
{
    StepOptions o;
    std::string seen;
    // The increment runs nextCondition after each append, so the first entry shows the default
    // state as '-'.
    for (int i = 0; i < 10; ++i, o.nextCondition())
        seen += o.hasCondition() ? std::to_string(o.cycle) + "/" + std::to_string(o.of) + " " : "- ";
    // Nine conditions, cycle 1..of for each of from 2 to 4; the tenth click returns to the
    // default.
    EXPECT_EQ(seen, "- 1/2 2/2 1/3 2/3 3/3 1/4 2/4 3/4 4/4 ");
    EXPECT_TRUE(o.isDefault());
    seen.clear();
    // Chance falls by 25 while ratchet rises by one; after four clicks both wrap back to 100 and
    // 1.
    for (int i = 0; i < 4; ++i, o.nextChance(), o.nextRatchet())
        seen += std::to_string(o.chance) + "x" + std::to_string(o.ratchet) + " ";
    EXPECT_EQ(seen, "100x1 75x2 50x3 25x4 ");
    EXPECT_TRUE(o.isDefault());
}

TEST(StepOptionsPlayback, ChancePlaysItsShareOfCyclesAndTheSameSeedTheSameCycles)
{
    constexpr int cycles = 2000;
    for (const int chance : {25, 50, 75})
        for (const uint32_t seed : {0u, 7u, 123456789u})
        {
            const int played = playedCycles(chance, seed, cycles);
            // The share of 2000 cycles must lie within 4 percentage points of the chance for every
            // seed.
            EXPECT_NEAR(100.0 * played / cycles, chance, 4.0) << chance << "% seed " << seed;
        }

    // Each event as its sample (or, across block sizes, its order) and note.
    const auto eventsOf = [](uint32_t seed, int blockSize, bool samples = true)
    {
        ArpRig rig;
        setupPatternRig(rig, 3, 0.3f);
        // Eight steps at 50% with note 0, then eight at 25% with note 7 and two ratchets each.
        rig.pattern = *Pattern::fromString(repeatItem("1:0:c50", 8) + ";" + repeatItem("5:7:c25:r2", 8));
        rig.pattern.seed = seed;
        rig.press(48);
        rig.run(400000, blockSize);
        std::vector<std::pair<int64_t, int>> events;
        for (const auto& p : rig.played)
            events.push_back(
                {samples ? p.sample : (int64_t)events.size(), p.event.type * 1000 + p.event.note});
        return events;
    };
    EXPECT_EQ(eventsOf(9, 512), eventsOf(9, 512));
    EXPECT_EQ(eventsOf(9, 512, false), eventsOf(9, 97, false)) << "the block size does not change the draw";
    // Seeds 9 and 10 must differ in at least one event.
    EXPECT_NE(eventsOf(9, 512), eventsOf(10, 512));
}

// Conditions and ratchets against the arpeggiator's events. A pattern of four
// steps: 0 accented, sliding, in three notes; 1 on cycles 2 of 3 (it takes the
// slide, or as a rest ends the tied note); 2 on cycles 1 of 2 in two notes;
// 3 a rest. The expected events are worked out from the step grid.
TEST(StepOptionsPlayback, ConditionsAndRatchetsPlayOnTheStepGrid)
{
    struct Expected
    {
        double beat;
        int type;
        int note;
        bool accent;
        bool slide;
    };
    const struct
    {
        int rate;
        float swing;
    } cases[] = {{0, 0.0f}, {1, 0.5f}, {2, 0.0f}, {3, 0.0f}, {3, 1.0f}, {4, 0.3f}, {5, 0.7f}};
    const std::string pattern = "7:0:r3;1:5:2/3;1:7:1/2:r2;0:0";
    constexpr int cycles = 6;
    for (const auto& c : cases)
    {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " swing " + std::to_string(c.swing));
        const double stepBeats = Arpeggiator::beats[c.rate];
        const auto beatOf = [&](int k)
        { return k * stepBeats + ((k & 1) != 0 ? c.swing * 0.45 * stepBeats : 0.0); };
        const auto offAfter = [](double beat, double length)
        { return beat + std::min(length - 0.001, 0.5 * length); };

        std::vector<Expected> expected;
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            const int k = cycle * 4;
            // Step 0's span, swing included, split into three equal ratchets; only the first
            // carries the accent.
            const double part0 = (beatOf(k + 1) - beatOf(k)) / 3;
            for (int i = 0; i < 3; ++i)
            {
                const double on = beatOf(k) + i * part0;
                expected.push_back({on, NoteOn, 48, i == 0, false});
                // The third ratchet has no note-off here: step 0 slides, so its note is held into
                // step 1.
                if (i < 2)
                    expected.push_back({offAfter(on, part0), NoteOff, 48, false, false});
            }
            // cycle % 3 == 1 is the second of every three cycles, which is the 2/3 condition with
            // cycles counted from 1.
            if (cycle % 3 == 1)
            {
                expected.push_back({beatOf(k + 1), NoteOn, 53, false, true});
                expected.push_back({offAfter(beatOf(k + 1), stepBeats), NoteOff, 53, false, false});
            }
            else
                expected.push_back({beatOf(k + 1), NoteOff, 48, false, false});
            // cycle % 2 == 0 is the first of every two cycles, which is the 1/2 condition.
            if (cycle % 2 == 0)
            {
                const double part2 = (beatOf(k + 3) - beatOf(k + 2)) / 2;
                for (int i = 0; i < 2; ++i)
                {
                    const double on = beatOf(k + 2) + i * part2;
                    expected.push_back({on, NoteOn, 55, false, false});
                    expected.push_back({offAfter(on, part2), NoteOff, 55, false, false});
                }
            }
        }

        ArpRig rig;
        setupPatternRig(rig, c.rate, c.swing);
        rig.pattern = *Pattern::fromString(pattern + ";" + repeatItem("0:0", 12));
        // Length 4 repeats the four steps; the twelve "0:0" items after them are never reached.
        rig.patterns.lengths[0] = 4;
        rig.press(48);
        // Stops 8 samples before cycle seven's first step, so the expected list covers six whole
        // cycles.
        rig.run((int64_t)(cycles * 4 * stepSamples[c.rate]) - 8, 256);

        std::vector<Played> events;
        for (const auto& p : rig.played)
            if (p.event.internal)
                events.push_back(p);
        ASSERT_EQ(events.size(), expected.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i].event;
            const auto& x = expected[i];
            EXPECT_EQ(e.type, x.type) << i;
            EXPECT_EQ(e.note, x.note) << i;
            EXPECT_EQ(e.accent, x.accent) << i;
            // Slide is compared on note-ons only.
            if (x.type == NoteOn)
            {
                EXPECT_EQ(e.slide, x.slide) << i;
            }
            // The grid's sums and ours round apart by at most a sample.
            EXPECT_NEAR((double)events[i].sample, x.beat * samplesPerBeat, 1.0) << i;
        }
    }
}

// Under the host's clock the song position decides every draw: a host that
// starts at bar 37 hears bar 37 as one that played from the start, alone and
// through a chain that enters a pattern twice.
TEST(StepOptionsPlayback, AHostStartingAtBar37HearsWhatPlayingFromTheStartPlays)
{
    for (const bool chained : {false, true})
    {
        SCOPED_TRACE(chained ? "chain AAB" : "pattern A");
        // Starts the host at startBar, runs to the start of bar, then returns that one bar's
        // note-ons timed from the bar's start.
        const auto barFrom = [&](int startBar, int bar)
        {
            ArpRig rig;
            setupPatternRig(rig, 3, 0.4f);
            rig.params.arpSync = true;
            rig.params.ptnChain = chained;
            rig.transport.playing = true;
            rig.transport.hasPpq = true;
            rig.transport.hasBpm = true;
            rig.transport.bpm = 120.0;
            // Bars count from 1 at four beats each, so bar 37 starts at ppq 144.
            rig.transport.ppqPosition = (startBar - 1) * 4.0;
            rig.hostRuns = true;
            rig.patterns.patterns[0] =
                *Pattern::fromString("1:0:c50;1:3:c25:r2;1:5:1/3;5:7:c75;1:0:2/4:c50;1:12:r3;0:0;1:0:c50;" +
                                     repeatItem("1:0:c50", 8) + "#77");
            rig.patterns.patterns[1] = *Pattern::fromString(repeatItem("3:2:c50:r2", 16) + "#5");
            // Pattern B plays twelve of its sixteen items, so a chain cycle is not a whole number
            // of bars of B.
            rig.patterns.lengths[1] = 12;
            rig.patterns.readChainText("AAB");
            rig.press(48);
            const int64_t barSamples = (int64_t)(4 * samplesPerBeat);
            // From bar 1 this first runs 36 bars; from bar 37 it runs none.
            rig.run((int64_t)(bar - startBar) * barSamples, 512);
            const int64_t from = rig.now;
            rig.run(barSamples, 512);
            std::vector<std::pair<int64_t, int>> notes;
            for (const auto& p : rig.of(NoteOn, from))
                notes.push_back({p.sample - from, p.event.note});
            return notes;
        };
        const auto fromStart = barFrom(1, 37);
        // More than four note-ons, so a silent or nearly empty bar cannot pass as a match.
        EXPECT_GT(fromStart.size(), 4u);
        EXPECT_EQ(barFrom(37, 37), fromStart);
        EXPECT_NE(barFrom(1, 38), fromStart) << "another bar draws otherwise";
    }
}
