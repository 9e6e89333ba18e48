/*
 * Drives the arpeggiator through ArpRig with pattern mode on and checks the note events that steps
 * produce. The cases cover rests, slides as ties and glides, accents, transposition limits,
 * ignored bits, the published step, the end of slide chains when keys or latch change, and the
 * glide time of a slid voice in SynthEngine. eventLog turns the rig's internal events into short
 * text keyed by step, so each case states its whole expected output in one string. Runs stop just
 * short of a step boundary, so the last gate's note-off is logged but no further step starts.
 */
#include "engine/SynthEngine.h"
#include "tests/engine/ArpRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace morvek;
using namespace arptest;

namespace
{
constexpr double sixteenth = 5512.5; // samples per 1/16 step at 120 BPM

// One step to set: its index into the pattern's arrays, its flag bits and its note offset.
struct Step
{
    int index;
    uint8_t flags;
    int8_t note;
};

void setPattern(Pattern& pattern, const std::vector<Step>& steps)
{
    pattern = Pattern{};
    for (const auto& st : steps)
    {
        pattern.flags[(size_t)st.index] = st.flags;
        pattern.notes[(size_t)st.index] = st.note;
    }
}

// The internal events as text: "3:+60as" is a note-on of 60 on step 3's sample
// with accent and slide, "~-60" a note-off between steps (a gate ending).
std::string eventLog(const ArpRig& rig)
{
    std::ostringstream log;
    for (const auto& p : rig.played)
    {
        if (!p.event.internal)
            continue;
        // Labels an event with step k when it lies within one sample of k * sixteenth, and with
        // '~' otherwise. Sample 11025 gives k = 2 exactly. A note-off at sample 2756 rounds to k =
        // 0 but lies 2756 samples away, so it prints '~'.
        const double k = std::round(p.sample / sixteenth);
        if (std::abs(p.sample - k * sixteenth) <= 1.0)
            log << (int64_t)k << ':';
        else
            log << '~';
        // Note-on prints '+' and anything else prints '-', so the log reads only the two event
        // types.
        log << (p.event.type == NoteOn ? '+' : '-') << p.event.note;
        if (p.event.accent)
            log << 'a';
        if (p.event.slide)
            log << 's';
        log << ' ';
    }
    std::string text = log.str();
    // Removes the trailing space after the last event; an empty log stays empty.
    if (!text.empty())
        text.pop_back();
    return text;
}

// Short names so the case table reads as step flags.
constexpr uint8_t on = StepOn, accent = StepAccent, slide = StepSlide;
} // namespace

TEST(PatternPlayback, StepsShapeTheArpeggio)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        int mode;
        std::vector<int> keys;
        int numSteps;
        const char* expected;
    };
    // Modes are integers cast to ArpMode. Mode 0 plays one held key per step. Mode 6 sounds all
    // held keys on a step, as the chord cases show.
    const Case cases[] = {
        {"rests consume the note order",
         {{0, on, 0}},
         0,
         {60, 64, 67},
         48,
         "0:+60 ~-60 16:+64 ~-64 32:+67 ~-67"},
        {"a slide ties into the next step",
         {{0, on | slide, 0}, {1, on, 0}},
         0,
         {60},
         4,
         "0:+60 1:+60s ~-60"},
        {"a slide glides to the next step's pitch",
         {{0, on | slide, 0}, {1, on, 12}},
         0,
         {60},
         4,
         "0:+60 1:+72s ~-72"},
        {"a chain of slides",
         {{0, on | slide, 0}, {1, on | slide, 2}, {2, on, -3}},
         0,
         {60},
         4,
         "0:+60 1:+62s 2:+57s ~-57"},
        {"a slide into a rest ends at the rest",
         {{0, on | slide, 0}, {2, on, 0}},
         0,
         {60},
         4,
         "0:+60 1:-60 2:+60 ~-60"},
        {"a slide into a chord step retriggers",
         {{0, on | slide, 0}, {1, on, 0}},
         6,
         {60, 64},
         3,
         "0:+60 0:+64 1:-60 1:-64 1:+60 1:+64 ~-60 ~-64"},
        {"an accent marks only its step",
         {{0, on | accent, 0}, {1, on, 0}},
         0,
         {60},
         3,
         "0:+60a ~-60 1:+60 ~-60"},
        {"an accent rides along a slide",
         {{0, on | slide, 0}, {1, on | accent, 5}},
         0,
         {60},
         3,
         "0:+60 1:+65as ~-65"},
        {"transposition up clamps at 127", {{0, on, 24}}, 0, {120}, 2, "0:+127 ~-127"},
        {"transposition down clamps at 0", {{0, on, -24}}, 0, {10}, 2, "0:+0 ~-0"},
        {"slide and accent on a rest do nothing",
         {{0, on, 0}, {1, accent | slide, 0}, {2, on, 0}},
         0,
         {60},
         4,
         "0:+60 ~-60 2:+60 ~-60"},
        {"undefined bits are ignored", {{0, 0xF9, 1}}, 0, {60}, 2, "0:+61 ~-61"},
    };
    for (const auto& c : cases)
    {
        ArpRig rig;
        rig.params.arpPattern = true;
        rig.params.arpMode = static_cast<ArpMode>(c.mode);
        setPattern(rig.pattern, c.steps);
        for (int key : c.keys)
            rig.press(key);
        // Runs 100 samples short of numSteps steps, so the last step's note-off is logged but the
        // following step never begins.
        rig.run((int64_t)(c.numSteps * sixteenth) - 100, 512);
        EXPECT_EQ(eventLog(rig), c.expected) << c.what;
    }
}

TEST(PatternPlayback, OffPatternPlaysEveryStepAndTheStepIsPublished)
{
    ArpRig rig;
    setPattern(rig.pattern, {}); // all rests, unheard while the pattern is off
    rig.press(60);
    rig.run((int64_t)(3 * sixteenth) - 100, 512);
    EXPECT_EQ(eventLog(rig), "0:+60 ~-60 1:+60 ~-60 2:+60 ~-60");
    // Steps 0, 1 and 2 have played, so the published step is 2.
    EXPECT_EQ(rig.arp.currentStep.load(), 2);

    rig.params.arpPattern = true;
    // Eighteen more steps, 3 through 20, all rests now that the pattern is heard, so no note-on
    // joins the first three.
    rig.run((int64_t)(18 * sixteenth), 512);
    EXPECT_EQ(rig.of(NoteOn).size(), 3u) << "rests play nothing";
    // Step 20 with length 16 shows as 20 % 16 = 4.
    EXPECT_EQ(rig.arp.currentStep.load(), 20 % 16) << "but the step display moves on";

    ArpRig off;
    // With arpOn false the pattern does not apply: the key passes as a non-internal event and the
    // step stays at -1.
    off.params.arpOn = false;
    off.params.arpPattern = true;
    setPattern(off.pattern, {{0, on | accent, 12}});
    off.press(60);
    off.block(512);
    ASSERT_EQ(off.played.size(), 1u);
    EXPECT_FALSE(off.played[0].event.internal) << "with the arpeggiator off the key passes unchanged";
    EXPECT_EQ(off.played[0].event.note, 60);
    EXPECT_EQ(off.arp.currentStep.load(), -1);
}

TEST(PatternPlayback, SlideChainsEndWithoutLeavingANoteBehind)
{
    enum Break
    {
        LiftOneOfTwoChordKeys,
        LatchOffWithNoKeyDown,
        NewLatchedChordOnARest,
    };
    for (const Break how : {LiftOneOfTwoChordKeys, LatchOffWithNoKeyDown, NewLatchedChordOnARest})
    {
        ArpRig rig;
        rig.params.arpPattern = true;
        std::vector<Step> steps;
        for (int s = 0; s < 16; ++s)
            steps.push_back({s, (uint8_t)(on | slide), 0});
        if (how == NewLatchedChordOnARest)
            steps = {{1, on, 0}}; // step 0 is a rest: the restarted arpeggio begins silent
        setPattern(rig.pattern, steps);
        // The chord break uses mode 6 with latch off. The two latch breaks use mode 0 with latch
        // on, so the notes keep playing after the keys lift.
        rig.params.arpMode = static_cast<ArpMode>(how == LiftOneOfTwoChordKeys ? 6 : 0);
        rig.params.arpLatch = how != LiftOneOfTwoChordKeys;
        rig.press(60);
        rig.press(64);
        // Stops halfway into step 1, with the chain running when the break comes.
        rig.run((int64_t)(1.5 * sixteenth), 512);

        if (how == LiftOneOfTwoChordKeys)
            rig.lift(64); // CHORD now plays one note: the slide cannot carry two
        else
        {
            // Lifted while the last note is inside its gate (or tied by a slide).
            rig.lift(60);
            rig.lift(64);
            if (how == NewLatchedChordOnARest)
                rig.press(67, 10);
            else
            {
                // One block with latch still on and no key down, then latch off: the latched notes
                // must end without a stray gate.
                rig.block(512);
                rig.params.arpLatch = false;
            }
        }
        rig.run((int64_t)(0.9 * sixteenth), 512);
        // A multiset, so a note left gated twice would count twice.
        const auto gated = rig.gates.gatedNotes();
        if (how == LiftOneOfTwoChordKeys)
            EXPECT_EQ(gated, std::multiset<int>{60}) << "only the tied note sounds on";
        else
            EXPECT_TRUE(gated.empty()) << "how " << how;
    }
}

TEST(PatternPlayback, SlideGlidesTheSameVoiceIn58Milliseconds)
{
    SynthEngine engine;
    engine.prepare(fs, 16);
    SynthParams params;
    params.arpOn = true;
    params.arpSync = false;
    params.arpBpm = 120.0f;
    params.arpPattern = true;
    Pattern steps;
    // Step 0 slides and carries the accent at the played key. Step 1 is an octave up without a
    // slide, so its gate ends as usual.
    setPattern(steps, {{0, on | slide | accent, 0}, {1, on, 12}, {2, on, 0}});
    const LivePatterns pattern(PatternSet::copiesOf(steps));
    Transport transport;
    // Blocks of 16 samples give the checks 16-sample resolution.
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8)100), 0);

    // Equal temperament with note 69 at 440 Hz: note 48 is about 130.81 Hz and note 60 about
    // 261.63 Hz.
    const float from = 440.0f * std::exp2((48.0f - 69.0f) / 12.0f);
    const float to = 440.0f * std::exp2((60.0f - 69.0f) / 12.0f);
    int voice = -1;
    int64_t reached = -1;
    const int64_t stepOne = (int64_t)sixteenth;
    // Until shortly before step 1's gate ends its note.
    for (int64_t now = 0; now < stepOne + 3000; now += 16)
    {
        buffer.clear();
        engine.process(buffer, midi, params, transport, pattern);
        midi.clear();

        int gated = 0;
        for (int i = 0; i < SynthEngine::numVoices; ++i)
            if (engine.voices().voice(i).gate)
            {
                ++gated;
                if (voice < 0)
                    voice = i;
                EXPECT_EQ(i, voice) << "the slide keeps the voice";
            }
        ASSERT_EQ(gated, 1) << "at sample " << now;
        const Voice& v = engine.voices().voice(voice);
        // Blocks ending by step 1's start still play step 0: accented, at note 48's frequency.
        if (now + 16 <= stepOne)
        {
            EXPECT_TRUE(v.accent);
            EXPECT_FLOAT_EQ(v.freq, from);
            continue;
        }
        EXPECT_FALSE(v.accent) << "the new step's accent replaces the old one";
        EXPECT_NE(v.ampStage, (int32_t)Attack) << "no new attack";
        EXPECT_EQ(v.note, 60);
        // Records, measured from step 1's start, the first block end where the frequency is within
        // 5% of the span below the target. Here that is within about 6.54 Hz of 261.63.
        if (reached < 0 && to - v.freq <= 0.05f * (to - from))
            reached = now + 16 - stepOne;
    }
    ASSERT_GT(reached, 0);
    // At the rig's sample rate fs, that point must come 56 to 60 ms after step 1.
    EXPECT_NEAR(reached / fs, 0.058, 0.002);
}
