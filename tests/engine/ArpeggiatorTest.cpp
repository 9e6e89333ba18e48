/*
 * Tests the arpeggiator through ArpRig, which feeds key events block by block, records every
 * emitted event at its absolute sample and tracks gated voices in a GateModel. Each test builds a
 * fresh rig or engine, sets the parameters, presses keys, runs blocks and then queries notesOn,
 * onsets or of to compare against the step grid. Timing checks go through expectOnGrid, which
 * allows a step to land one sample below the floor of its exact position. Stuck-note checks
 * compare the model's gated notes either with arp.sounding or with an empty set. The groups cover
 * note order, step timing, host sync, latch, stopping and a randomised run of bad input.
 */
#include "engine/SynthEngine.h"
#include "tests/engine/ArpRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace morvek;
using namespace arptest;

namespace
{
// Builds count notes by walking cycle round and round; for cycle {60, 64} and count 5 it gives 60,
// 64, 60, 64, 60. The cycle must not be empty, since i % cycle.size() divides by its size.
std::vector<int> repeatCycle(const std::vector<int>& cycle, size_t count)
{
    std::vector<int> notes;
    for (size_t i = 0; i < count; ++i)
        notes.push_back(cycle[i % cycle.size()]);
    return notes;
}
} // namespace

// The mode numbers are cast straight to ArpMode, so 9 checks that an out-of-range mode falls back
// to UP. The U/D cycle plays the top and bottom notes once per turn, which is why it has 10
// entries and not 12. The D/U row is that same cycle begun one entry later, so its first note is
// 64.
TEST(ArpOrder, WorkedExampleInEveryModeAndClampAt127)
{
    struct Case
    {
        const char* what;
        int mode;
        int octaves;
        std::vector<int> keys;
        std::vector<int> cycle;
    };
    // Octave copies are the keys shifted by 12 per octave. Key 100 over 4 octaves would reach 136,
    // so the last copy is clamped to 127. An octave count of 7 plays only 4 octaves: 60 to 96.
    const Case cases[] = {
        {"UP", 0, 2, {64, 60, 67}, {60, 64, 67, 72, 76, 79}},
        {"DOWN", 1, 2, {64, 60, 67}, {79, 76, 72, 67, 64, 60}},
        {"U/D", 2, 2, {64, 60, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64}},
        {"D/U", 3, 2, {64, 60, 67}, {64, 67, 72, 76, 79, 76, 72, 67, 64, 60}},
        {"PLAY", 5, 2, {64, 60, 67}, {64, 60, 67, 76, 72, 79}},
        {"U/D with two entries", 2, 1, {62, 60}, {60, 62}},
        {"D/U with two entries", 3, 1, {62, 60}, {62, 60}},
        {"unknown mode plays UP", 9, 1, {64, 60}, {60, 64}},
        {"octaves clamped to 4", 0, 7, {60}, {60, 72, 84, 96}},
        {"UP clamps at 127", 0, 4, {100}, {100, 112, 124, 127}},
        {"PLAY clamps at 127", 5, 4, {100}, {100, 112, 124, 127}},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpMode = static_cast<ArpMode>(c.mode);
        rig.params.arpOct = c.octaves;
        for (int key : c.keys)
            rig.press(key);
        // With the default rate a step is 5512.5 samples, so 24 steps are 132300 samples. The
        // steps fall at 0 through 126787.5, which gives exactly 24 onsets; the 25th step, at
        // 132300, lies just past the run.
        rig.run((int64_t)(24 * stepSamples[3]), 512);
        const auto notes = rig.notesOn();
        ASSERT_GE(notes.size(), 24u) << c.what;
        EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 24), repeatCycle(c.cycle, 24)) << c.what;
    }
}

// Each key's velocity is key / 127, so the check on value shows which key a note-on came from.
TEST(ArpOrder, ChordPlaysTheKeysInPressingOrder)
{
    ArpRig rig;
    rig.params.arpMode = ArpMode::Chord;
    rig.params.arpOct = 2;
    for (int key : {64, 60, 67})
        rig.press(key, 0, key / 127.0f);
    // Four steps less 100 samples is 21950 samples, which covers the steps at 0, 5512.5, 11025 and
    // 16537.5. Chord mode plays only the held keys even with arpOct at 2, so the run gives 4 × 3 =
    // 12 note-ons.
    rig.run((int64_t)(4 * stepSamples[3]) - 100, 512);

    const auto ons = rig.of(NoteOn);
    ASSERT_EQ(ons.size(), 12u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        const int expected = std::vector<int>{64, 60, 67}[i % 3];
        EXPECT_EQ(ons[i].event.note, expected);
        EXPECT_FLOAT_EQ(ons[i].event.value, expected / 127.0f);
        // ons[i - i % 3] is the first note of the same chord; for i = 5 it is ons[3].
        EXPECT_EQ(ons[i].sample, ons[i - i % 3].sample) << "a chord starts on one sample";
    }

    // Keys 127 down to 28 are 100 presses. Only the first 64 in pressing order sound, so the chord
    // runs from 127 down to 127 - 63 = 64.
    ArpRig wide;
    wide.params.arpMode = ArpMode::Chord;
    for (int key = 127; key >= 28; --key)
        wide.press(key);
    wide.block(512);
    const auto first = wide.notesOn();
    ASSERT_EQ(first.size(), 64u) << "a chord plays at most 64 keys";
    EXPECT_EQ(first.front(), 127);
    EXPECT_EQ(first.back(), 64);
}

// x is a 32-bit xorshift generator whose state carries across all six restarts. Each note must be
// up[x % 5], and up is in ascending order. If the arpeggiator restarted its generator from the
// same state on each new chord, the six runs would be equal and the set would hold one entry, not
// six.
TEST(ArpOrder, RandomFollowsTheGeneratorAndNeverRepeatsAfterARestart)
{
    ArpRig rig;
    rig.params.arpMode = ArpMode::Random;
    const std::vector<int> up = {60, 62, 64, 65, 67};
    uint32_t x = 2463534242u;
    std::set<std::vector<int>> runs;
    for (int restart = 0; restart < 6; ++restart)
    {
        const int64_t from = rig.now;
        for (int key : up)
            rig.press(key);
        // Sixteen steps less 100 samples gives exactly 16 notes. The lifts and the extra block
        // then end the arpeggio before the next restart.
        rig.run((int64_t)(16 * stepSamples[3]) - 100, 512);
        for (int key : up)
            rig.lift(key);
        rig.block(512);

        const auto notes = rig.notesOn(from);
        ASSERT_EQ(notes.size(), 16u);
        for (int note : notes)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            EXPECT_EQ(note, up[x % up.size()]);
        }
        runs.insert(notes);
    }
    EXPECT_EQ(runs.size(), 6u);
}

TEST(ArpTiming, EveryRateStepsOnTheGridFromTheFirstKey)
{
    struct Case
    {
        int rate;
        int keyAt;
        int blockSize;
    };
    // The cases mix keys on a block's first sample, on its last sample (511 of 512), single-sample
    // blocks and blocks far longer or shorter than a step. Each case checks that the grid starts
    // at the key's own sample and not at a block edge.
    const Case cases[] = {{0, 0, 512}, {1, 37, 64}, {2, 100, 512},  {3, 100, 512}, {3, 511, 512},
                          {3, 100, 1}, {4, 3, 333}, {5, 100, 4096}, {5, 0, 17}};
    for (const auto& c : cases)
    {
        const std::string what = "rate " + std::to_string(c.rate) + " key at " + std::to_string(c.keyAt) +
                                 " blocks of " + std::to_string(c.blockSize);
        ArpRig rig;
        rig.params.arpRate = static_cast<ArpRate>(c.rate);
        rig.params.arpOct = 2;
        // The run covers 12 steps past the key, and at least 11 onsets are required. Key 48 is
        // pressed after 60, yet UP must still begin on it.
        rig.runPressing({60, 48}, c.keyAt, (int64_t)(12 * stepSamples[c.rate]) + c.keyAt, c.blockSize);

        const auto onsets = rig.onsets();
        ASSERT_GE(onsets.size(), 11u) << what;
        EXPECT_EQ(rig.notesOn()[0], 48) << what << ": UP starts on the lowest key";
        for (size_t k = 0; k < onsets.size(); ++k)
            expectOnGrid(onsets[k], c.keyAt + k * stepSamples[c.rate], what + " step " + std::to_string(k));
        // Normal play stays inside the room reserved at construction.
        EXPECT_EQ(rig.arp.sequence.capacity(), Arpeggiator().sequence.capacity()) << what;
        // Comparing capacities with a fresh Arpeggiator shows that neither vector grew during
        // play.
        EXPECT_EQ(rig.arp.heldNotes.capacity(), Arpeggiator().heldNotes.capacity()) << what;
    }
}

// 64 × 5513 = 352832 samples covers steps 0 to 64, the last at 352800, which gives 65 onsets. Step
// 1 at 5512.5, for example, must land on sample 5512 exactly.
TEST(ArpTiming, SixteenthsAt120BpmAlternateTwoSpacings)
{
    for (const int blockSize : {1, 441, 512, 5512})
    {
        ArpRig rig;
        rig.press(60);
        rig.run(64 * 5513, blockSize);
        const auto onsets = rig.onsets();
        ASSERT_EQ(onsets.size(), 65u) << blockSize;
        // Odd steps lie half-way between samples and land exactly; even steps
        // lie on a whole sample, where the division may fall just below it.
        for (size_t k = 1; k < onsets.size(); k += 2)
            EXPECT_EQ(onsets[k], (int64_t)std::floor(k * 5512.5))
                << "step " << k << " blocks of " << blockSize;
        for (size_t k = 0; k < onsets.size(); k += 2)
            expectOnGrid(onsets[k], k * 5512.5,
                         "step " + std::to_string(k) + " blocks of " + std::to_string(blockSize));
    }
}

// At swing 1 an odd step is late by 0.45 × 5512.5 = 2480.625 samples. With gate 1 a note lasts
// 5512.5 - 22.05 samples, so a late odd note would run past the next even step; the even step must
// cut it on its own first sample.
TEST(ArpTiming, SwingDelaysOddStepsAndTheNextEvenStepCutsALongGate)
{
    for (float swing : {0.0f, 0.5f, 1.0f})
    {
        ArpRig rig;
        rig.params.arpSwing = swing;
        rig.params.arpGate = 1.0f;
        rig.params.arpOct = 2;
        rig.press(60);
        rig.run(17 * 5513, 256);
        const auto ons = rig.of(NoteOn);
        const auto offs = rig.of(NoteOff);
        ASSERT_GE(ons.size(), 16u);
        // The lateness grows linearly with swing, so at swing 0.5 it is half a swing-1 delay.
        const double late = swing * 0.45 * 5512.5;
        for (size_t k = 0; k < 16; ++k)
        {
            expectOnGrid(ons[k].sample, k * 5512.5 + (k % 2 == 1 ? late : 0.0),
                         "swing step " + std::to_string(k));
            // Each note ends before or exactly where the next one starts.
            ASSERT_GT(offs.size(), k);
            EXPECT_EQ(offs[k].event.note, ons[k].event.note);
            if (k % 2 == 1 && swing > 0.0f)
                EXPECT_EQ(offs[k].sample, ons[k + 1].sample) << "the even step cuts the late odd note";
            else
                expectOnGrid(offs[k].sample, k * 5512.5 + 5512.5 - 0.001 * 22050.0, "gate 1 end");
        }
    }
}

TEST(ArpTiming, GateSetsTheNoteLength)
{
    struct Case
    {
        float gate;
        double beats; // note length in steps of 1/16
    };
    const Case cases[] = {
        {1.0f, 1.0 - 0.001 / 0.25}, {0.55f, 0.55}, {0.05f, 0.05}, {0.0f, 0.02}, {3.0f, 0.996}};
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpGate = c.gate;
        rig.press(60);
        rig.run(8 * 5513, 100);
        const auto offs = rig.of(NoteOff);
        ASSERT_GE(offs.size(), 7u);
        for (size_t k = 0; k < 7; ++k)
            expectOnGrid(offs[k].sample, k * 5512.5 + c.beats * 5512.5, "gate " + std::to_string(c.gate));
    }
}

// The first block runs the clock with no key held; the keys then arrive mid-block in a following
// block. The first note must land on the key's sample, not on an earlier grid point inside that
// long block.
TEST(ArpTiming, ALongBlockAfterARestartPlaysNothingBeforeTheKey)
{
    struct Case
    {
        int rate;
        int blockSize;
        int keyAt;
    };
    const Case cases[] = {
        {5, 4096, 3000}, {5, 4096, 4095}, {4, 8192, 8000}, {5, 8192, 5600}, {3, 16384, 12000}};
    for (const auto& c : cases)
    {
        const std::string what = "key at " + std::to_string(c.keyAt) + " of " + std::to_string(c.blockSize);
        ArpRig rig;
        rig.params.arpRate = static_cast<ArpRate>(c.rate);
        rig.params.arpMode = ArpMode::Down;
        rig.block(c.blockSize); // the clock runs before the key
        rig.press(60, c.keyAt);
        rig.press(72, c.keyAt);
        rig.run(3 * c.blockSize, c.blockSize);
        const auto ons = rig.of(NoteOn);
        ASSERT_FALSE(ons.empty()) << what;
        expectOnGrid(ons[0].sample, c.blockSize + c.keyAt, what);
        EXPECT_EQ(ons[0].event.note, 72) << what << ": DOWN starts on the highest key";
        // stepCounter must equal the number of note-ons, so no step was counted before the key
        // arrived.
        EXPECT_EQ(rig.arp.stepCounter, (int64_t)ons.size()) << what;
    }
}

// At rate 3 a step is 0.25 ppq, and the reported step is the grid index modulo 16. At ppq 1.1 the
// next step is 5, at ppq 1.25, which is 0.15 beat or 3307.5 samples away. At ppq -0.3 the next
// step is at -0.25, index -1, shown as 15. At ppq 1e6 the index is 4e6, which is 0 modulo 16. Rate
// 2 steps every 1/3 ppq, so ppq 2.0 is step 6.
TEST(ArpHostSync, StepsFollowTheHostGridTempoAndPosition)
{
    struct Case
    {
        const char* what;
        double ppq;
        int rate;
        int firstStep;
        double firstOffset; // samples from the block start to the first step
    };
    const Case cases[] = {
        {"bar 1", 0.0, 3, 0, 0.0},
        {"ppq 3.75 is step 15", 3.75, 3, 15, 0.0},
        {"between steps", 1.1, 3, 5, 0.15 * 22050.0},
        {"pre-roll before zero", -0.3, 3, 15, 0.05 * 22050.0}, // step -1 shows as 15
        {"1/8T", 2.0, 2, 6, 0.0},
        {"far into the song", 1.0e6, 3, 0, 0.0},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpSync = true;
        rig.params.arpRate = static_cast<ArpRate>(c.rate);
        rig.transport = Transport{true, true, true, 120.0, c.ppq};
        rig.press(60);
        // One 4096-sample block is shorter than a 5512.5-sample step, so exactly one onset is
        // expected.
        rig.block(4096);
        ASSERT_EQ(rig.of(NoteOn).size(), 1u) << c.what;
        expectOnGrid(rig.of(NoteOn)[0].sample, c.firstOffset, c.what);
        EXPECT_EQ(rig.arp.currentStep.load(), c.firstStep) << c.what;
    }
}

// The host tempo replaces arpBpm only with sync on and a host that reports a tempo. Extreme host
// tempos of 1 and 999 are used as given.
TEST(ArpHostSync, TempoComesFromTheHostOnlyWithSync)
{
    struct Case
    {
        bool sync;
        bool hostHasBpm;
        double hostBpm;
        float ownBpm;
        double expectedBpm;
    };
    const Case cases[] = {
        {true, true, 90.0, 128.0f, 90.0},   {false, true, 90.0, 128.0f, 128.0},
        {true, false, 90.0, 128.0f, 128.0}, {true, true, 999.0, 128.0f, 999.0},
        {true, true, 1.0, 128.0f, 1.0},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpSync = c.sync;
        rig.params.arpBpm = c.ownBpm;
        rig.params.arpRate = ArpRate::ThirtySecond;
        rig.transport = Transport{c.hostHasBpm, false, false, c.hostBpm, 0.0};
        rig.press(60);
        // A thirty-second note is 0.125 beat; at 90 BPM that is 0.125 × 60 / 90 × 44100 = 3675
        // samples.
        const double spacing = 0.125 * 60.0 / c.expectedBpm * fs;
        rig.run((int64_t)(4 * spacing) + 1, 1024);
        const auto onsets = rig.onsets();
        ASSERT_GE(onsets.size(), 4u) << c.expectedBpm;
        for (size_t k = 0; k < 4; ++k)
            expectOnGrid(onsets[k], k * spacing, "bpm " + std::to_string(c.expectedBpm));
    }
}

// Three jumps are checked. A jump to ppq 10 lands on grid step 40, which is pattern step 8, and
// ends the old note at once. A jump to ppq 0 lands on step 0, whose onset ends it. A jump to ppq
// 0.51 keeps the note until step 3 at ppq 0.75, which is 0.24 beat or 5292 samples later. In every
// case the old note-off must share its sample with the next note-on.
TEST(ArpHostSync, RelocationEndsOrKeepsThePendingNote)
{
    struct Case
    {
        const char* what;
        double jumpTo;
        double endsAfter; // samples from the jump to the old note's end
        int nextStep;     // pattern step of the first note after the jump
    };
    // The jump comes while the note of step 4 (ppq 1.0, gate until ppq 1.1375) sounds.
    const Case cases[] = {
        {"forward past the gate: ends on the first sample", 10.0, 0.0, 8},
        {"loop back onto a step: that step ends it", 0.0, 0.0, 0},
        {"back between steps: waits for the next step", 0.51, 0.24 * 22050.0, 3},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpSync = true;
        rig.transport = Transport{true, true, true, 120.0, 0.0};
        rig.hostRuns = true;
        rig.press(60);
        // 22050 + 441 samples at 120 BPM is 1.02 ppq, just past the onset of step 4.
        rig.run(22050 + 441, 441); // up to ppq 1.02
        ASSERT_EQ(rig.arp.sounding.size(), 1u) << c.what;

        rig.transport.ppqPosition = c.jumpTo;
        const int64_t jumpAt = rig.now;
        // Blocks run until a note-on appears after the jump, or for at most one second of samples.
        while (rig.of(NoteOn, jumpAt).empty() && rig.now < jumpAt + 44100)
            rig.block(441);
        const auto offs = rig.of(NoteOff, jumpAt);
        const auto ons = rig.of(NoteOn, jumpAt);
        ASSERT_EQ(offs.size(), 1u) << c.what;
        ASSERT_EQ(ons.size(), 1u) << c.what;
        expectOnGrid(offs[0].sample, jumpAt + c.endsAfter, c.what);
        EXPECT_EQ(ons[0].sample, offs[0].sample) << c.what;
        EXPECT_EQ(rig.arp.currentStep.load(), c.nextStep) << c.what;
        EXPECT_EQ(rig.gates.gatedNotes().size(), 1u) << c.what;
    }
}

// The host plays from ppq 100, so step 0 sounds key 60 from sample 0. Latch keeps the note going
// after the lift.
TEST(ArpHostSync, ANewLatchedChordAfterTheHostStopsKeepsTheOldGate)
{
    ArpRig rig;
    rig.params.arpSync = true;
    rig.params.arpLatch = true;
    rig.params.arpPattern = true;
    for (auto& f : rig.pattern.flags)
        f = StepOn;
    rig.transport = {true, true, true, 120.0, 100.0};
    rig.hostRuns = true;
    rig.press(60);
    rig.run(1024, 256);
    rig.lift(60);
    rig.block(256);

    // The host stops; a new key replaces the latched one and restarts the
    // internal clock on a rest, so nothing ends the old note but its gate.
    rig.pattern.flags[0] = 0;
    rig.transport.playing = false;
    rig.hostRuns = false;
    rig.press(64);
    rig.run(8192, 256);

    // The default gate is 0.55 of a 1/16 step: 0.55 × 0.25 beat × 0.5 s × 44100 = 3031.875 samples
    // from the note's start at sample 0.
    const double gateEnd = 0.55 * 0.25 * 60.0 / 120.0 * fs;
    bool ended = false;
    for (const auto& p : rig.of(NoteOff))
        if (p.event.note == 60)
        {
            expectOnGrid(p.sample, gateEnd, "old note ends at its gate");
            ended = true;
            break;
        }
    EXPECT_TRUE(ended);
}

// From ppq 16, the 44000 samples at 441 per block hold the steps 0 through 38587.5, which makes 8
// onsets. After the stop, the internal clock must keep the same 5512.5-sample spacing to within
// one sample.
TEST(ArpHostSync, InternalClockCarriesOnWhenTheHostStops)
{
    ArpRig rig;
    rig.params.arpSync = true;
    rig.transport = Transport{true, true, true, 120.0, 16.0};
    rig.hostRuns = true;
    rig.press(60);
    rig.run(44000, 441);
    const size_t whilePlaying = rig.onsets().size();
    EXPECT_EQ(whilePlaying, 8u);

    rig.transport.playing = false;
    rig.hostRuns = false;
    const int64_t stoppedAt = rig.now;
    rig.run(44000, 441);
    const auto after = rig.onsets(stoppedAt);
    ASSERT_EQ(after.size(), 8u);
    for (size_t k = 1; k < after.size(); ++k)
        EXPECT_NEAR((double)(after[k] - after[k - 1]), 5512.5, 1.0);
}

// Each action fires at the start of its block: a press at sample 7, a lift at sample 9. Any letter
// other than p or l sets latch to whether it is 'L'.
TEST(ArpLatch, ChordsHoldReplaceAndJoin)
{
    struct Action
    {
        int block;
        char what; // 'p' press, 'l' lift, 'L' latch on, 'u' latch off
        int note;
    };
    struct Case
    {
        const char* what;
        std::vector<Action> actions;
        std::set<int> playedAtTheEnd;
    };
    const Case cases[] = {
        {"a released chord keeps playing",
         {{0, 'L', 0}, {0, 'p', 60}, {0, 'p', 64}, {10, 'l', 60}, {10, 'l', 64}},
         {60, 64}},
        {"a new chord replaces it",
         {{0, 'L', 0},
          {0, 'p', 60},
          {0, 'p', 64},
          {10, 'l', 60},
          {10, 'l', 64},
          {20, 'p', 67},
          {21, 'l', 67}},
         {67}},
        {"a key added while another is down joins",
         {{0, 'L', 0}, {0, 'p', 60}, {10, 'p', 64}, {20, 'l', 60}, {21, 'l', 64}},
         {60, 64}},
        {"latch off with no key down stops", {{0, 'L', 0}, {0, 'p', 60}, {10, 'l', 60}, {20, 'u', 0}}, {}},
        {"latch off keeps the keys still down",
         {{0, 'L', 0}, {0, 'p', 60}, {0, 'p', 64}, {10, 'l', 64}, {20, 'u', 0}},
         {60}},
        {"without latch a lifted key leaves", {{0, 'p', 60}, {0, 'p', 64}, {10, 'l', 64}}, {60}},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpOct = 1;
        // With 60 blocks of 2048 samples, the check reads only the notes from block 30 on, after
        // every action has settled.
        for (int block = 0; block < 60; ++block)
        {
            for (const auto& a : c.actions)
            {
                if (a.block != block)
                    continue;
                if (a.what == 'p')
                    rig.press(a.note, 7);
                else if (a.what == 'l')
                    rig.lift(a.note, 9);
                else
                    rig.params.arpLatch = a.what == 'L';
            }
            rig.block(2048);
        }
        const auto notes = rig.notesOn(30 * 2048);
        EXPECT_EQ(std::set<int>(notes.begin(), notes.end()), c.playedAtTheEnd) << c.what;
        // Any gated note outside the expected set is one the arpeggiator never ended.
        const auto gated = rig.gates.gatedNotes();
        for (int note : gated)
            EXPECT_TRUE(c.playedAtTheEnd.count(note)) << c.what << ": note " << note << " hangs";
    }
}

// Each of three ways of stopping is run in two modes across block sizes from 1 to 4096. The stop
// falls mid-block, except switching off, which takes effect from the block's first sample, so
// stopAt is the block start for that case.
TEST(ArpStopping, EveryWayOfStoppingEndsEveryNote)
{
    enum How
    {
        LiftLastKey,
        AllNotesOffEvent,
        SwitchOff
    };
    for (const How how : {LiftLastKey, AllNotesOffEvent, SwitchOff})
        for (const int mode : {0, 6})
            for (const int blockSize : {1, 16, 100, 512, 4096})
            {
                const std::string what = "how " + std::to_string(how) + " mode " + std::to_string(mode) +
                                         " blocks of " + std::to_string(blockSize);
                ArpRig rig;
                rig.params.arpMode = static_cast<ArpMode>(mode);
                rig.params.arpGate = 1.0f;
                rig.press(60);
                rig.press(64);
                rig.run(3 * 5513, blockSize);
                ASSERT_FALSE(rig.gates.gatedNotes().empty()) << what;
                const int lastStep = rig.arp.currentStep.load();

                const int at = blockSize / 2;
                if (how == LiftLastKey)
                {
                    rig.lift(60, at);
                    rig.lift(64, at);
                }
                else if (how == AllNotesOffEvent)
                    rig.allOff(at);
                else
                    rig.params.arpOn = false;
                const int64_t stopAt = rig.now + (how == SwitchOff ? 0 : at);
                rig.block(blockSize);
                rig.run(2 * 5513, blockSize);

                EXPECT_TRUE(rig.gates.gatedNotes().empty()) << what;
                EXPECT_TRUE(rig.arp.sounding.empty()) << what;
                // A note-on on stopAt itself is allowed, so only note-ons from the next sample on
                // are counted.
                EXPECT_TRUE(rig.of(NoteOn, stopAt + 1).empty()) << what;
                for (const auto& off : rig.of(NoteOff, stopAt))
                    EXPECT_EQ(off.sample, stopAt) << what;
                // Switching off resets currentStep to -1. The other two ways leave the last step
                // shown.
                EXPECT_EQ(rig.arp.currentStep.load(), how == SwitchOff ? -1 : lastStep) << what;
            }
}

// block(0) stands for the engine's empty block, with events at sample -1. The rig hands none of
// that block's output to the GateModel.
TEST(ArpStopping, ABlockWithoutSamplesKeepsTheKeysAndLosesNoNoteOff)
{
    for (const bool slide : {false, true})
    {
        ArpRig rig;
        rig.params.arpPattern = true;
        for (int s = 0; s < 16; ++s)
            rig.pattern.flags[s] = (uint8_t)(StepOn | (slide ? StepSlide : 0));
        // The clock runs for 1000 samples with no key held, so the held key must start the
        // arpeggio on sample 1000, the first sample of the next block.
        rig.run(1000, 500); // the clock runs with no key
        rig.press(60, -1);  // the engine's sample for an empty block
        rig.block(0);
        EXPECT_TRUE(rig.played.empty());
        EXPECT_EQ(rig.arp.heldNotes.size(), 1u);
        rig.run(3 * 5513, 512);
        EXPECT_EQ(rig.onsets().front(), 1000) << "the arpeggio starts on the next block's first sample";

        // The note-off for the lift cannot play in the empty block. The arpeggiator must keep it
        // pending, so the note is still gated afterwards and ends within the next two steps.
        rig.lift(60, -1);
        rig.block(0);
        EXPECT_FALSE(rig.gates.gatedNotes().empty()) << "no note-off is lost in the empty block";
        rig.run(2 * 5513, 512);
        EXPECT_TRUE(rig.gates.gatedNotes().empty()) << "slide " << slide;

        rig.press(62);
        rig.block(512);
        // Switching off in an empty block leaves wasOn set; the switch-off runs in the next block
        // that has samples.
        rig.params.arpOn = false;
        rig.block(0);
        EXPECT_TRUE(rig.arp.wasOn) << "switching off waits for a block with samples";
        rig.block(512);
        EXPECT_TRUE(rig.gates.gatedNotes().empty());
        EXPECT_EQ(rig.arp.currentStep.load(), -1);
    }
}

// The same stopping cases as above, but through the whole SynthEngine, reading each voice's gate.
TEST(ArpStopping, NoVoiceStaysGatedInTheEngine)
{
    SynthParams params;
    params.arpOn = true;
    params.arpSync = false;
    params.arpGate = 1.0f;
    LivePatterns pattern;
    Transport transport;
    // params, pattern and transport are shared by every engine in the loops, so arpOn must be set
    // back to true on each pass after case 2 turned it off.
    for (const int how : {0, 1, 2})
        for (const int blockSize : {1, 64, 4096})
        {
            SynthEngine engine;
            engine.prepare(fs, blockSize);
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            auto render = [&](int blocks)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    buffer.clear();
                    engine.process(buffer, midi, params, transport, pattern);
                    midi.clear();
                }
            };
            params.arpOn = true;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8)100), 0);
            // Roughly 20000 samples covers three steps at 5512.5. Because gate 1 ends each note 22
            // samples before the next step, exactly one voice is gated.
            render(20000 / blockSize + 1);
            int gated = 0;
            for (const auto& v : engine.voices())
                gated += v.gate ? 1 : 0;
            ASSERT_EQ(gated, 1) << "block " << blockSize;

            if (how == 0)
            {
                midi.addEvent(juce::MidiMessage::noteOff(1, 60), blockSize / 2);
                midi.addEvent(juce::MidiMessage::noteOff(1, 67), blockSize / 2);
            }
            else if (how == 1)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), blockSize / 2);
            else
                params.arpOn = false;
            render(10000 / blockSize + 2);
            for (const auto& v : engine.voices())
                EXPECT_FALSE(v.gate) << "how " << how << " block " << blockSize;
        }
}

// The run is deterministic, since the generator is seeded with 7. One block in ten is empty, and
// one in twenty draws new parameters, some of them outside their ranges: modes and rates from -2
// to 8, negative gates and swings. Transports mix extreme positions and tempos.
TEST(ArpBadInput, AnyMidiTransportAndPatternLeaveNoStuckNote)
{
    std::mt19937 random(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const double positions[] = {-1.0e300, -5.0, -0.001, 0.0, 3.75, 1.0e8, 1.0e15, 1.0e300};
    const double tempos[] = {1.0, 60.0, 120.0, 999.0, 1.0e9};

    ArpRig rig;
    for (int block = 0; block < 4000; ++block)
    {
        const int n = pick(0, 9) == 0 ? 0 : pick(1, 2048);
        if (pick(0, 19) == 0)
        {
            rig.params.arpMode = static_cast<ArpMode>(pick(-2, 8));
            rig.params.arpRate = static_cast<ArpRate>(pick(-2, 8));
            rig.params.arpOct = pick(-1, 6);
            rig.params.arpGate = (float)pick(-10, 20) / 10.0f;
            rig.params.arpSwing = (float)pick(-10, 20) / 10.0f;
            rig.params.arpBpm = pick(0, 1) ? 1.0f : 999.0f;
            rig.params.arpLatch = pick(0, 1);
            rig.params.arpSync = pick(0, 1);
            rig.params.arpPattern = pick(0, 3) > 0;
            rig.params.arpOn = pick(0, 7) > 0;
        }
        rig.transport = Transport{pick(0, 1) == 1, pick(0, 1) == 1, pick(0, 1) == 1, tempos[pick(0, 4)],
                                  pick(0, 1) ? positions[pick(0, 7)] : pick(-100, 100000) / 7.0};
        const int s = pick(0, 15);
        rig.pattern.flags[s] = (uint8_t)pick(0, 255);
        rig.pattern.notes[s] = (int8_t)pick(-128, 127);

        // One block in four gets up to 300 events; the rest get up to 4.
        const int events = pick(0, 3) == 0 ? pick(0, 300) : pick(0, 4);
        for (int e = 0; e < events; ++e)
        {
            // Events in an empty block carry sample -1, as the engine gives them.
            const int at = n > 0 ? pick(0, n - 1) : -1;
            const int kind = pick(0, 40);
            // Of the 41 kinds, 20 press, 19 lift and 1 sends all notes off.
            if (kind < 20)
                rig.press(pick(0, 127), at, (float)pick(1, 127) / 127.0f);
            else if (kind < 39)
                rig.lift(pick(0, 127), at);
            else
                rig.allOff(at);
        }
        const size_t before = rig.played.size();
        rig.block(n);
        for (size_t i = before; i < rig.played.size(); ++i)
        {
            const NoteEvent& e = rig.played[i].event;
            if (!e.internal)
                continue;
            // Every internal event must come from a block with samples, sit inside that block and
            // carry a valid MIDI note.
            ASSERT_GT(n, 0) << "block " << block;
            ASSERT_GE(e.sample, 0);
            ASSERT_LT(e.sample, n);
            ASSERT_GE(e.note, 0);
            ASSERT_LE(e.note, 127);
        }
        // Every gated note is one the arpeggiator will still end.
        const std::multiset<int> sounding(rig.arp.sounding.begin(), rig.arp.sounding.end());
        for (int note : rig.gates.gatedNotes())
            ASSERT_TRUE(sounding.count(note)) << "note " << note << " stuck after block " << block;
    }
    // Latch is turned off and every key lifted, so nothing may stay held; after four steps no
    // voice may stay gated.
    rig.params.arpOn = true;
    rig.params.arpLatch = false;
    for (int note = 0; note < 128; ++note)
        rig.lift(note);
    rig.run(4 * 5513, 512);
    EXPECT_TRUE(rig.gates.gatedNotes().empty());
}
