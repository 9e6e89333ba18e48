/*
 * Drives SynthEngine::handleEvent directly with scripted acts and checks what each scenario leaves
 * in the voices, the mono key stack, the pedal flag and the last internal voice. Each scenario is
 * a list of Acts applied in order by play. Sound and SetLevel write voice fields directly, where
 * rendering would otherwise have moved an envelope, a glide or the filter. A second group of tests
 * covers age stamps, controllers and out-of-range notes. Player runs the full process path on real
 * MIDI buffers to check the glide threshold and the pedal by what is actually heard.
 */
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace morvek;

// The handlers only write voice fields, so these tests drive them directly and
// stand in for render where an envelope or a glide has to have moved.
namespace
{
// Sample rate used for prepare and for every blockCoefs call, so the slide coefficient the checks
// expect matches the engine's.
constexpr float fs = 48000.0f;
// Checks compare ladder stage[0] with this exact value; a voice that reads 0 instead had its
// filter cleared by a fresh start after Sound ran.
constexpr float kept = 0.25f; // ladder state a sounding voice has built up

// Equal-tempered pitch with note 69 at 440 Hz, e.g. note 81 gives 440 * 2 = 880; targetFreq and
// freq are checked against it within float ULPs.
float freqOf(int note)
{
    return 440.0f * std::exp2((float)(note - 69) / 12.0f);
}

// One step of a scenario; `kind` picks which of the other fields are read.
struct Act
{
    enum Kind
    {
        Event,
        Sound,    // every active voice: envelopes in Sustain at `level`, glide done, filter state built
        SetLevel, // both envelope levels of one voice, standing in for a release in progress
        Mono      // switch mono mode
    };
    Kind kind;
    NoteEvent event;
    int voice; // SetLevel: the voice; Mono: 1 switches it on
    float level;
};

// The brace list follows NoteEvent's field order, which puts accent before slide and internal, the
// reverse of this function's parameters.
Act event(int type, int note, float value, bool internal = false, bool slide = false, bool accent = false)
{
    return {Act::Event, NoteEvent{0, type, note, value, accent, slide, internal}, 0, 0.0f};
}
Act on(int note)
{
    return event(NoteOn, note, 0.8f);
}
Act off(int note)
{
    return event(NoteOff, note, 1.0f);
}
Act internalOn(int note)
{
    return event(NoteOn, note, 0.8f, true);
}
Act internalOff(int note)
{
    // Internal note-offs carry value 0, played ones 1.0; the handlers are expected to tell them
    // apart by the internal flag alone.
    return event(NoteOff, note, 0.0f, true);
}
// An internal, accented slide at velocity 0.5; the stamp test shows a slide updates velocity and
// accent on the voice it retunes.
Act slideTo(int note)
{
    return event(NoteOn, note, 0.5f, true, true, true);
}
// Sustain pedal as controller 64; the controller test puts the down threshold between 63/127 and
// 64/127, so 1.0 and 0.0 lie clearly on either side.
Act pedal(bool down)
{
    return event(Controller, 64, down ? 1.0f : 0.0f);
}
// Converts a real MIDI message through toNoteEvent, so controllers 120 and 123 reach handleEvent
// exactly as they would from a MIDI buffer.
Act midi(const juce::MidiMessage& m)
{
    Act a{Act::Event, {}, 0, 0.0f};
    SynthEngine::toNoteEvent(m, 0, 64, a.event);
    return a;
}
Act sound(float level)
{
    return {Act::Sound, {}, 0, level};
}
Act setLevel(int voice, float level)
{
    return {Act::SetLevel, {}, voice, level};
}
Act mono(bool on)
{
    return {Act::Mono, {}, on ? 1 : 0, 0.0f};
}

// Expected state of one voice after a scenario; voices not listed go unchecked.
struct Want
{
    int voice;
    int note;
    bool gate;
    bool sustained;
    int stage; // both envelopes
    float level;
    int freqNote; // the note whose pitch `freq` still holds
    bool slide;   // glideCoef is the slide coefficient, else 0
    bool filterKept;
};

// One table row. `voices` lists only the voices worth checking, and `lastInternal` is -1 when no
// internal voice is recorded.
struct Scenario
{
    const char* name;
    bool mono;
    float glide;
    std::vector<Act> acts;
    std::vector<Want> voices;
    std::vector<int> monoStack;
    bool pedal;
    int lastInternal;
};

// Coefficients are recomputed for each act because a Mono act changes params between events.
void play(SynthEngine& engine, SynthParams& params, const Act& a)
{
    const BlockCoefs coefs = SynthEngine::blockCoefs(params, fs);
    switch (a.kind)
    {
        case Act::Event:
            engine.handleEvent(a.event, params, coefs);
            break;
        case Act::Sound:
            // Every active voice is made to look as if it had rendered long enough: envelopes
            // settled, the glide finished because freq equals targetFreq, and filter history built
            // up.
            for (auto& v : engine.voices().voicesToSetUp())
                if (v.active)
                {
                    v.ampStage = v.filtStage = Sustain;
                    v.ampLevel = v.filtLevel = a.level;
                    v.freq = v.targetFreq;
                    v.ladderL.stage[0] = v.ladderR.stage[0] = kept;
                }
            break;
        // The same voice is written twice so that the amp and filter levels always agree, as the
        // checks read both against one expected level.
        case Act::SetLevel:
            engine.voices().voiceToSetUp(a.voice).ampLevel = engine.voices().voiceToSetUp(a.voice).filtLevel =
                a.level;
            break;
        case Act::Mono:
            // Mono reuses the `voice` field as its on/off flag.
            params.mono = a.voice != 0;
            break;
    }
}

std::vector<Scenario> scenarios()
{
    // Keys 60 to 67 take voices 0 to 7 in order, so in these scenarios every voice is busy and the
    // next key must steal.
    auto eightHeld = [](float level)
    {
        std::vector<Act> acts;
        for (int n = 60; n <= 67; ++n)
            acts.push_back(on(n));
        acts.push_back(sound(level));
        return acts;
    };
    // Takes the list by value and returns the extended copy, so one base list can be reused by
    // several scenarios.
    auto then = [](std::vector<Act> acts, std::initializer_list<Act> more)
    {
        acts.insert(acts.end(), more);
        return acts;
    };

    // Keys 68 and 69 steal voices 0 and 1, the two oldest held notes, while voice 2 keeps key 62
    // in Sustain.
    const auto nineKeys = then(eightHeld(0.5f), {on(68), on(69)});

    // After all eight keys are released each voice gets its own level. Keys 70, 71 and 72 then
    // take voice 2 (0.2), voice 4 (0.2, a tie lost on index) and voice 3 (0.3), leaving voice 0 at
    // 0.5.
    auto releasedEight = eightHeld(0.9f);
    const float levels[8] = {0.5f, 0.4f, 0.2f, 0.3f, 0.2f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 8; ++i)
        releasedEight.push_back(off(60 + i));
    for (int i = 0; i < 8; ++i)
        releasedEight.push_back(setLevel(i, levels[i]));
    releasedEight = then(releasedEight, {on(70), on(71), on(72)});

    // Key 66 is released on voice 6 but left at 0.95, louder than the held voices at 0.9, and it
    // is still taken before held voice 0.
    const auto oneReleased = then(eightHeld(0.9f), {off(66), setLevel(6, 0.95f), on(70)});

    // Internal 60 takes voice 0 and 61 to 67 take voices 1 to 7. Key 68 then steals voice 0 as the
    // oldest, yet the slide to 72 still lands on voice 0, which keeps sounding 68's pitch.
    std::vector<Act> slideOntoStolen = {internalOn(60)};
    for (int n = 61; n <= 67; ++n)
        slideOntoStolen.push_back(on(n));
    slideOntoStolen = then(slideOntoStolen, {sound(0.5f), on(68), slideTo(72)});

    const bool P = false, M = true; // poly, mono
    // Stages as ints, to match Want::stage.
    const int A = Attack, S = Sustain, R = Release;
    // MIDI controllers 120 (All Sound Off) and 123 (All Notes Off) on channel 1.
    const juce::MidiMessage cc120 = juce::MidiMessage::controllerEvent(1, 120, 0);
    const juce::MidiMessage cc123 = juce::MidiMessage::controllerEvent(1, 123, 0);
    // clang-format off
    // name, mode, glide, acts,
    //   voices {index, note, gate, sustained, stage, level, freq's note, slide, filter kept},
    //   mono stack, pedal, last internal voice
    return {
        {"nine held keys: the ninth and tenth take the oldest held voices", P, 0.0f, nineKeys,
         {{0, 68, true, false, A, 0.5f, 68, false, true},
          {1, 69, true, false, A, 0.5f, 69, false, true},
          {2, 62, true, false, S, 0.5f, 62, false, true}},
         {}, false, -1},
        {"all released: the quietest goes first, the lower index on a tie", P, 0.0f, releasedEight,
         {{2, 70, true, false, A, 0.2f, 70, false, true},
          {4, 71, true, false, A, 0.2f, 71, false, true},
          {3, 72, true, false, A, 0.3f, 72, false, true},
          {0, 60, false, false, R, 0.5f, 60, false, true}},
         {}, false, -1},
        {"a released voice goes before an older held one", P, 0.0f, oneReleased,
         {{6, 70, true, false, A, 0.95f, 70, false, true},
          {0, 60, true, false, S, 0.9f, 60, false, true}},
         {}, false, -1},
        {"same key twice takes two voices and one note-off releases both", P, 0.0f,
         {on(60), on(60), off(60)},
         {{0, 60, false, false, R, 0.0f, 60, false, false},
          {1, 60, false, false, R, 0.0f, 60, false, false}},
         {}, false, -1},
        {"a fresh poly voice starts from zero with a clean filter", P, 0.0f,
         {on(60), sound(0.5f), off(60), setLevel(0, 0.1f), on(62)},
         {{0, 60, false, false, R, 0.1f, 60, false, true},
          {1, 62, true, false, A, 0.0f, 62, false, false}},
         {}, false, -1},
        {"mono legato glides without a new attack", M, 0.5f,
         {on(60), sound(0.7f), on(64)},
         {{0, 64, true, false, S, 0.7f, 60, false, true}},
         {60, 64}, false, -1},
        {"mono legato without glide keeps the envelopes too", M, 0.0f,
         {on(60), sound(0.7f), on(64)},
         {{0, 64, true, false, S, 0.7f, 60, false, true}},
         {60, 64}, false, -1},
        {"mono returns to the held key without a new attack", M, 0.0f,
         {on(60), on(64), sound(0.7f), off(64)},
         {{0, 60, true, false, S, 0.7f, 64, false, true}},
         {60}, false, -1},
        {"mono keeps the sounding note when another key is released", M, 0.0f,
         {on(60), on(64), sound(0.7f), off(60)},
         {{0, 64, true, false, S, 0.7f, 64, false, true}},
         {64}, false, -1},
        {"mono releases when the last key goes up", M, 0.0f,
         {on(60), on(64), sound(0.7f), off(64), off(60)},
         {{0, 60, false, false, R, 0.7f, 64, false, true}},
         {}, false, -1},
        {"mono key pressed again moves to the top of the stack", M, 0.0f,
         {on(60), on(64), on(60), on(67)},
         {{0, 67, true, false, A, 0.0f, 60, false, false}},
         {64, 60, 67}, false, -1},
        {"mono retrigger after release starts from the current level and glides", M, 0.5f,
         {on(60), sound(0.8f), off(60), setLevel(0, 0.3f), on(64)},
         {{0, 64, true, false, A, 0.3f, 60, false, true}},
         {64}, false, -1},
        {"mono retrigger without glide jumps", M, 0.0f,
         {on(60), sound(0.8f), off(60), setLevel(0, 0.3f), on(64)},
         {{0, 64, true, false, A, 0.3f, 64, false, true}},
         {64}, false, -1},
        {"mono retrigger at glide 0.001 jumps", M, 0.001f,
         {on(60), sound(0.8f), off(60), on(64)},
         {{0, 64, true, false, A, 0.8f, 64, false, true}},
         {64}, false, -1},
        {"a fresh mono voice never glides", M, 1.0f,
         {on(60)},
         {{0, 60, true, false, A, 0.0f, 60, false, false}},
         {60}, false, -1},
        {"a mono note releases the other voices and restarts voice 0", P, 0.0f,
         {on(60), on(62), sound(0.5f), mono(true), on(64)},
         {{0, 64, true, false, A, 0.5f, 64, false, true},
          {1, 62, false, false, R, 0.5f, 62, false, true}},
         {64}, false, -1},
        {"keys released in poly mode stay on the mono stack", M, 0.0f,
         {on(60), mono(false), off(60), mono(true), on(64), off(64)},
         {{0, 60, true, false, A, 0.0f, 64, false, false}},
         {60}, false, -1},
        {"pedal holds a played note", P, 0.0f,
         {pedal(true), on(60), sound(0.6f), off(60)},
         {{0, 60, true, true, S, 0.6f, 60, false, true}},
         {}, true, -1},
        {"pedal up releases the held note", P, 0.0f,
         {pedal(true), on(60), sound(0.6f), off(60), pedal(false)},
         {{0, 60, false, false, R, 0.6f, 60, false, true}},
         {}, false, -1},
        {"pedal up leaves keys still down alone", P, 0.0f,
         {pedal(true), on(60), on(62), sound(0.6f), off(60), pedal(false)},
         {{0, 60, false, false, R, 0.6f, 60, false, true},
          {1, 62, true, false, S, 0.6f, 62, false, true}},
         {}, false, -1},
        {"same key again under the pedal takes another voice", P, 0.0f,
         {pedal(true), on(60), off(60), on(60)},
         {{0, 60, true, true, A, 0.0f, 60, false, false},
          {1, 60, true, false, A, 0.0f, 60, false, false}},
         {}, true, -1},
        {"pedal does not hold internal notes", P, 0.0f,
         {pedal(true), internalOn(60), sound(0.6f), internalOff(60)},
         {{0, 60, false, false, R, 0.6f, 60, false, true}},
         {}, true, 0},
        {"mono pedal keeps the last key sounding", M, 0.0f,
         {pedal(true), on(60), sound(0.6f), off(60)},
         {{0, 60, true, true, S, 0.6f, 60, false, true}},
         {}, true, -1},
        {"a played note-off leaves the internal voice of the same key", P, 0.0f,
         {internalOn(60), on(60), off(60)},
         {{0, 60, true, false, A, 0.0f, 60, false, false},
          {1, 60, false, false, R, 0.0f, 60, false, false}},
         {}, false, 0},
        {"an internal note-off leaves the played voice of the same key", P, 0.0f,
         {internalOn(60), on(60), internalOff(60)},
         {{0, 60, false, false, R, 0.0f, 60, false, false},
          {1, 60, true, false, A, 0.0f, 60, false, false}},
         {}, false, 0},
        {"note-offs of keys nobody plays change nothing", P, 0.0f,
         {on(60), sound(0.5f), off(61), internalOff(60), event(NoteOff, 300, 1.0f)},
         {{0, 60, true, false, S, 0.5f, 60, false, true}},
         {}, false, -1},
        {"controller 123 releases everything, empties the stack, keeps the pedal", M, 0.0f,
         {on(60), on(64), mono(false), on(67), internalOn(70), sound(0.5f), pedal(true), midi(cc123)},
         {{0, 64, false, false, R, 0.5f, 64, false, true},
          {1, 67, false, false, R, 0.5f, 67, false, true},
          {2, 70, false, false, R, 0.5f, 70, false, true}},
         {}, true, -1},
        {"controller 120 does the same", M, 0.0f,
         {on(60), on(64), sound(0.5f), midi(cc120)},
         {{0, 64, false, false, R, 0.5f, 64, false, true}},
         {}, false, -1},
        {"a slide retunes the previous internal voice without an attack", P, 0.0f,
         {internalOn(60), sound(0.7f), slideTo(67)},
         {{0, 67, true, false, S, 0.7f, 60, true, true}},
         {}, false, 0},
        {"a slide reaches a voice stolen by a played note since", P, 0.0f, slideOntoStolen,
         {{0, 72, true, false, A, 0.5f, 68, true, true}},
         {}, false, 0},
        {"a slide after the previous internal note ended starts a voice", P, 0.0f,
         {internalOn(60), sound(0.7f), internalOff(60), slideTo(62)},
         {{0, 60, false, false, R, 0.7f, 60, false, true},
          {1, 62, true, false, A, 0.0f, 62, false, false}},
         {}, false, 1},
        {"a slide after all-notes-off starts a voice", P, 0.0f,
         {internalOn(60), sound(0.7f), event(AllNotesOff, 0, 1.0f), slideTo(62)},
         {{1, 62, true, false, A, 0.0f, 62, false, false}},
         {}, false, 1},
        {"a played note marked as a slide is an ordinary note", P, 0.0f,
         {internalOn(60), event(NoteOn, 62, 0.8f, false, true)},
         {{1, 62, true, false, A, 0.0f, 62, false, false}},
         {}, false, 0},
        {"a mono slide keeps voice 0 without a new attack", M, 0.0f,
         {internalOn(60), sound(0.7f), slideTo(55)},
         {{0, 55, true, false, S, 0.7f, 60, true, true}},
         {}, false, 0},
        {"internal mono notes leave the key stack alone", M, 0.0f,
         {on(48), internalOn(60), sound(0.7f), internalOn(62)},
         {{0, 62, true, false, A, 0.7f, 62, false, true}},
         {48}, false, 0},
    };
    // clang-format on
}
} // namespace

// Each scenario gets a fresh engine and params, so no state leaks between rows; SCOPED_TRACE names
// the row in any failure.
TEST(NoteHandling, EdgeCases)
{
    for (const auto& s : scenarios())
    {
        SCOPED_TRACE(s.name);
        SynthEngine engine;
        engine.prepare(fs, 64);
        SynthParams params;
        params.mono = s.mono;
        params.glide = s.glide;
        // Taken from the starting params; no scenario changes glide, so this is the coefficient a
        // slid voice should hold.
        const float slideCoef = SynthEngine::blockCoefs(params, fs).slide;
        for (const auto& a : s.acts)
            play(engine, params, a);

        for (const auto& w : s.voices)
        {
            SCOPED_TRACE(w.voice);
            const Voice& v = engine.voices().voice(w.voice);
            EXPECT_TRUE(v.active);
            EXPECT_EQ(v.note, w.note);
            EXPECT_EQ(v.gate, w.gate);
            EXPECT_EQ(v.sustained, w.sustained);
            EXPECT_EQ(v.ampStage, w.stage);
            EXPECT_EQ(v.filtStage, w.stage);
            // Exact float comparison: expected levels are the values the acts wrote, or 0 for a
            // start from zero.
            EXPECT_EQ(v.ampLevel, w.level);
            EXPECT_EQ(v.filtLevel, w.level);
            EXPECT_FLOAT_EQ(v.targetFreq, freqOf(w.note));
            EXPECT_FLOAT_EQ(v.freq, freqOf(w.freqNote));
            EXPECT_EQ(v.glideCoef, w.slide ? slideCoef : 0.0f);
            EXPECT_EQ(v.ladderL.stage[0], w.filterKept ? kept : 0.0f);
            EXPECT_EQ(v.ladderR.stage[0], w.filterKept ? kept : 0.0f);
        }
        // The stack is compared in order, oldest key first, as in the "pressed again moves to the
        // top" row.
        EXPECT_EQ(engine.voices().monoKeys(), s.monoStack);
        EXPECT_EQ(engine.voices().sustainHeld(), s.pedal);
        EXPECT_EQ(engine.voices().lastInternal(), s.lastInternal);
    }
}

// A start takes the current stamp as the voice's age and advances the counter by one; a slide onto
// the last internal voice takes no stamp.
TEST(NoteHandling, StartStampsAndCopiesTheNoteWhileASlideOnlyRetunes)
{
    SynthEngine engine;
    engine.prepare(fs, 64);
    SynthParams params;
    const BlockCoefs coefs = SynthEngine::blockCoefs(params, fs);
    // Read before any event, so the test does not depend on the counter's starting value.
    const uint64_t counter = engine.voices().nextStamp();

    engine.handleEvent(NoteEvent{0, NoteOn, 60, 0.9f, false, false, true}, params, coefs);
    const Voice& v = engine.voices().voice(0);
    EXPECT_EQ(v.age, counter);
    EXPECT_EQ(engine.voices().nextStamp(), counter + 1);
    EXPECT_EQ(v.velocity, 0.9f);
    EXPECT_TRUE(v.internal);
    EXPECT_FALSE(v.accent);

    engine.handleEvent(NoteEvent{0, NoteOn, 62, 0.4f, true, true, true}, params, coefs);
    EXPECT_EQ(v.age, counter) << "a slide takes no stamp";
    EXPECT_EQ(engine.voices().nextStamp(), counter + 1);
    EXPECT_EQ(v.velocity, 0.4f);
    EXPECT_TRUE(v.accent);

    engine.handleEvent(NoteEvent{0, NoteOn, 64, 0.7f, false, false, false}, params, coefs);
    const Voice& w = engine.voices().voice(1);
    EXPECT_EQ(w.age, counter + 1);
    EXPECT_FALSE(w.internal);

    // The counter survives a new start, so ages keep their order.
    engine.prepare(fs, 64);
    EXPECT_EQ(engine.voices().nextStamp(), counter + 2);
}

// Each case runs on a fresh engine: bend sets the bend value, controller 1 the mod value,
// controller 64 the pedal at 64/127 and above. Other controller numbers, a negative one and
// unknown event type 99 change none of the three, and no case starts a voice.
TEST(NoteHandling, BendModWheelAndPedalControllers)
{
    struct Case
    {
        NoteEvent event;
        float bend, mod;
        bool pedal;
    };
    const Case cases[] = {
        {{0, PitchBend, 0, -0.5f}, -0.5f, 0.0f, false},
        {{0, Controller, 1, 0.7f}, 0.0f, 0.7f, false},
        {{0, Controller, 64, 63.0f / 127.0f}, 0.0f, 0.0f, false},
        {{0, Controller, 64, 64.0f / 127.0f}, 0.0f, 0.0f, true},
        {{0, Controller, 7, 1.0f}, 0.0f, 0.0f, false},
        {{0, Controller, 65, 1.0f}, 0.0f, 0.0f, false},
        {{0, Controller, -3, 1.0f}, 0.0f, 0.0f, false},
        {{0, 99, 60, 1.0f}, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SynthEngine engine;
        engine.prepare(fs, 64);
        SynthParams params;
        engine.handleEvent(c.event, params, SynthEngine::blockCoefs(params, fs));
        EXPECT_EQ(engine.modulationStage().midiBendValue(), c.bend) << c.event.type << "/" << c.event.note;
        EXPECT_EQ(engine.modulationStage().midiModValue(), c.mod) << c.event.type << "/" << c.event.note;
        EXPECT_EQ(engine.voices().sustainHeld(), c.pedal) << c.event.type << "/" << c.event.note;
        for (const auto& v : engine.voices())
            EXPECT_FALSE(v.active);
    }
}

// Note numbers are expected to be clamped to 0..127. INT_MIN and -1 become key 0, and 128, 1000
// and INT_MAX become key 127, five voices in all.
TEST(NoteHandling, NotesOutsideTheKeyboardStayFinite)
{
    SynthEngine engine;
    engine.prepare(fs, 64);
    SynthParams params;
    const BlockCoefs coefs = SynthEngine::blockCoefs(params, fs);
    for (int note : {INT_MIN, -1, 128, 1000, INT_MAX})
        engine.handleEvent(NoteEvent{0, NoteOn, note, 1.0f}, params, coefs);
    for (const auto& v : engine.voices())
        if (v.active)
        {
            EXPECT_TRUE(std::isfinite(v.freq));
            EXPECT_GE(v.note, 0);
            EXPECT_LE(v.note, 127);
        }
    // Each clamped note-off releases every voice on its key: 2 on key 0 and 3 on key 127.
    for (int note : {INT_MIN, INT_MAX})
        engine.handleEvent(NoteEvent{0, NoteOff, note, 1.0f}, params, coefs);
    int released = 0;
    for (const auto& v : engine.voices())
        released += v.active && !v.gate;
    EXPECT_EQ(released, 5) << "the clamped keys 0 (twice) and 127 (three times) are released";
}

namespace
{
// Runs the full process path with default transport and patterns, channel 0 measured, so MIDI
// timing within a block matters.
struct Player
{
    SynthEngine engine;
    SynthParams params;
    Transport transport;
    LivePatterns pattern;
    juce::AudioBuffer<float> buffer{2, 256};
    juce::MidiBuffer midi;

    // Prepared for 256-sample blocks to match the buffer size.
    Player() { engine.prepare(fs, 256); }

    // Renders `blocks` blocks of 256 samples and returns the RMS of the last.
    // Denormals are flushed as in the audio callback.
    float run(int blocks = 1)
    {
        const juce::ScopedNoDenormals noDenormals;
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            engine.process(buffer, midi, params, transport, pattern);
            midi.clear();
            // Reset every block, so only the last block's samples reach the result.
            sum = 0.0;
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
        }
        return (float)std::sqrt(sum / buffer.getNumSamples());
    }
};
} // namespace

// A glide coefficient exists only above "glide" 0.0204; below, legato notes
// jump to their pitch in their first sub-block.
TEST(NoteHandling, MonoLegatoGlidesOnlyAboveTheGlideThreshold)
{
    // Values on both sides of the 0.0204 threshold, plus none and a clearly audible glide.
    for (float glide : {0.0f, 0.0204f, 0.0205f, 0.5f})
    {
        Player p;
        p.params.mono = true;
        p.params.glide = glide;
        p.midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        // At sample 240 of a 256-sample block, 16 samples remain for the glide to move before the
        // check.
        p.midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)100), 240); // one sub-block to go
        p.run();
        const Voice& v = p.engine.voices().voice(0);
        EXPECT_EQ(v.targetFreq, freqOf(64)) << glide;
        if (glide > 0.0204f)
        {
            EXPECT_GT(v.freq, freqOf(60)) << glide;
            EXPECT_LT(v.freq, freqOf(64)) << glide;
        }
        else
            EXPECT_EQ(v.freq, freqOf(64)) << glide;
        // The second key is legato, so the envelope stage reached by the first key is not
        // restarted at Attack.
        EXPECT_EQ(v.ampStage, Decay) << "legato keeps the envelope running";
    }
}

// Without the pedal, the note must be silent and its voice inactive after the second 200 blocks.
// With it, the note is still audible about a second after key up and dies only after the pedal
// goes up.
TEST(NoteHandling, PedalKeepsAReleasedKeySoundingUntilItGoesUp)
{
    for (bool pedal : {false, true})
    {
        Player p;
        if (pedal)
            p.midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        p.midi.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8)100), 0);
        p.run(4);
        p.midi.addEvent(juce::MidiMessage::noteOff(1, 57), 0);
        // 200 blocks of 256 samples are 51200 samples, about 1.07 s at 48 kHz.
        const float afterKeyUp = p.run(200); // about a second
        if (pedal)
        {
            EXPECT_GT(afterKeyUp, 0.01f);
            EXPECT_TRUE(p.engine.voices().voice(0).active);
            p.midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
        }
        const float afterRelease = p.run(200);
        EXPECT_LT(afterRelease, 1e-6f) << pedal;
        EXPECT_FALSE(p.engine.voices().voice(0).active) << pedal;
    }
}
