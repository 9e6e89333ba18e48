/*
 * Checks the pattern generator against its rules. Notes must lie on scale degrees within one or
 * two octaves, and scale names must read in any case. Output must depend only on settings and
 * seed. Density must give exact on-step counts, accents and slides must come at their chances, the
 * keep modes must hold, one chance must not disturb the other draws, and settings must be clamped.
 * oddPattern supplies a source the generator never writes, so any step it leaves alone stays
 * visible. Most checks loop over hundreds of seeds, so a rule is tested across many draws and not
 * on one line.
 */
#include "engine/sequencer/PatternGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <string>

using namespace morvek;
using namespace morvek::generator;

namespace
{
// Counts steps with StepOn set among the first length steps only, so a source's tail past the
// length never counts.
int countOn(const Pattern& p, int length)
{
    int on = 0;
    for (int i = 0; i < length; ++i)
        on += (p.flags[(size_t)i] & StepOn) != 0 ? 1 : 0;
    return on;
}

// A pattern the generator would not write: every step on, accented, sliding, at -24.
Pattern oddPattern()
{
    Pattern p;
    // Every flag bit and a note of -24, which lies outside both tested ranges (the lowest is -12),
    // so any step the generator rewrites differs from this one.
    p.flags.fill(StepOn | StepAccent | StepSlide);
    p.notes.fill(-24);
    return p;
}

// The scales as a musician writes them, in semitones above the root.
const struct ScaleCase
{
    const char* name;
    Scale scale;
    // Semitone offsets in 0..11; a note matches when its value folded into 0..11 is in this set.
    std::set<int> degrees;
} scaleCases[] = {
    {"chromatic", Scale::Chromatic, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"major", Scale::Major, {0, 2, 4, 5, 7, 9, 11}},
    {"minor", Scale::Minor, {0, 2, 3, 5, 7, 8, 10}},
    {"harmonic", Scale::HarmonicMinor, {0, 2, 3, 5, 7, 8, 11}},
    {"dorian", Scale::Dorian, {0, 2, 3, 5, 7, 9, 10}},
    {"phrygian", Scale::Phrygian, {0, 1, 3, 5, 7, 8, 10}},
    {"pentatonic", Scale::MinorPentatonic, {0, 3, 5, 7, 10}},
    {"blues", Scale::Blues, {0, 3, 5, 6, 7, 10}},
};
} // namespace

TEST(PatternGenerator, EveryNoteIsADegreeOfTheScaleInRangeAndEveryDegreeInRangeIsUsed)
{
    // Notes a setting of octaves may write, both ends included: one octave gives 0..12 and two
    // give -12..12.
    const struct Range
    {
        int octaves, lowest, highest;
    } ranges[] = {{1, 0, 12}, {2, -12, 12}};
    for (const auto& c : scaleCases)
        for (const auto& r : ranges)
        {
            std::set<int> expected;
            // The fold handles negative notes. In C++, -3 % 12 is -3, adding 12 gives 9, and % 12
            // keeps 9. For 7 the steps give 7, 19 and then 7.
            for (int note = r.lowest; note <= r.highest; ++note)
                if (c.degrees.count(((note % 12) + 12) % 12) != 0)
                    expected.insert(note);
            std::set<int> written;
            // With 300 seeds per scale and range, every allowed note should turn up. The final
            // equality fails if the generator never reaches one.
            for (uint32_t seed = 0; seed < 300; ++seed)
            {
                Settings s;
                s.scale = c.scale;
                s.octaves = r.octaves;
                // Spreads the seeds apart with a fixed multiplier; the product wraps modulo 2^32
                // in uint32_t.
                s.seed = seed * 2654435761u;
                const Pattern p = generate(s);
                for (const int8_t note : p.notes)
                {
                    // ASSERT stops this test at the first note off the scale or out of range, and
                    // the message names the scale, range and note.
                    ASSERT_EQ(expected.count(note), 1u)
                        << c.name << " range " << r.octaves << " note " << (int)note;
                    written.insert(note);
                }
            }
            EXPECT_EQ(written, expected) << c.name << " range " << r.octaves;
        }
}

TEST(PatternGenerator, ScaleNamesReadInAnyCaseAndWriteBack)
{
    for (const auto& c : scaleCases)
    {
        // The names must round-trip: scaleName writes back exactly the lower-case text in the
        // table.
        EXPECT_STREQ(scaleName(c.scale), c.name);
        EXPECT_EQ(scaleNamed(c.name), c.scale) << c.name;
        std::string upper = c.name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char ch) { return (char)std::toupper(ch); });
        EXPECT_EQ(scaleNamed(upper), c.scale) << upper;
    }
    // The text must match exactly apart from case, so an empty string, a trailing space, an
    // unlisted mode and an added suffix all give no value.
    for (const char* unknown : {"", "minor ", "lydian", "minorx"})
        EXPECT_FALSE(scaleNamed(unknown).has_value()) << unknown;
}

TEST(PatternGenerator, TheSameSettingsAndSeedWriteTheSamePatternAndSeedsDiffer)
{
    std::set<std::string> seen;
    for (uint32_t seed = 0; seed < 200; ++seed)
    {
        Settings s;
        s.seed = seed;
        const Pattern first = generate(s, oddPattern());
        // Two calls with identical settings, seed and source must compare equal, so nothing else
        // feeds the draw.
        EXPECT_EQ(first, generate(s, oddPattern())) << seed;
        seen.insert(first.toString());
    }
    // 200 distinct strings for seeds 0..199, so no two of these seeds write the same line.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(PatternGenerator, AFixedSeedWritesTheSameLineOnEveryMachine)
{
    // Written once by this generator: a change here changes every stored seed's line.
    Settings s;
    // Every setting is given explicitly, so a change to a Settings default cannot alter this fixed
    // line.
    s.scale = Scale::Minor;
    s.octaves = 1;
    s.density = 0.75;
    s.accent = 0.3;
    s.slide = 0.2;
    s.length = 16;
    s.seed = 42;
    EXPECT_EQ(generate(s).toString(),
              "1:10;3:5;1:8;0:12;3:12;3:12;1:8;3:3;1:12;0:7;0:10;1:3;3:2;1:2;1:0;0:12");
}

TEST(PatternGenerator, DensityChoosesExactlyItsShareOfTheLengthAndLeavesTheRestAlone)
{
    const struct Case
    {
        double density;
        // The cases pin the rounding. Length 16 gives 4.8 → 5, 1.6 → 2 and 0.25 → 4. Length 10
        // gives 3.5 → 4 and 3.4 → 3. Length 7 gives 3.5 → 4, length 12 gives 10.8 → 11, and length
        // 1 gives 0.49 → 0 and 0.5 → 1.
        int length, on;
    } cases[] = {
        {0.5, 16, 8},  {0.75, 16, 12}, {0.0, 16, 0},  {1.0, 16, 16}, {0.3, 16, 5},
        {0.25, 16, 4}, {0.5, 7, 4},    {0.35, 10, 4}, {0.34, 10, 3}, {0.5, 1, 1},
        {0.49, 1, 0},  {1.0, 1, 1},    {0.6, 5, 3},   {0.1, 16, 2},  {0.9, 12, 11},
    };
    for (const auto& c : cases)
    {
        // stepsOn is checked on its own first; then every seed must turn on exactly that many
        // steps.
        EXPECT_EQ(stepsOn(c.density, c.length), c.on) << c.density << " of " << c.length;
        for (uint32_t seed = 0; seed < 50; ++seed)
        {
            Settings s;
            s.density = c.density;
            s.length = c.length;
            s.seed = seed;
            const Pattern from = oddPattern();
            const Pattern p = generate(s, from);
            EXPECT_EQ(countOn(p, c.length), c.on) << c.density << " of " << c.length << " seed " << seed;
            // Step 0 is on whenever any step is on, and off only when the density yields none.
            EXPECT_EQ((p.flags[0] & StepOn) != 0, c.on > 0) << "the line starts on the one";
            // Steps from the length up to numSteps must keep oddPattern's flags and notes
            // untouched.
            for (int i = c.length; i < Pattern::numSteps; ++i)
            {
                EXPECT_EQ(p.flags[(size_t)i], from.flags[(size_t)i]) << "past the length " << i;
                EXPECT_EQ(p.notes[(size_t)i], from.notes[(size_t)i]) << "past the length " << i;
            }
        }
    }
}

TEST(PatternGenerator, AccentsAndSlidesFallOnStepsThatAreOnAtTheirChance)
{
    const struct Case
    {
        double accent, slide;
    } cases[] = {{0.0, 0.0}, {1.0, 1.0}, {0.3, 0.2}, {0.75, 0.5}};
    for (const auto& c : cases)
    {
        int on = 0, accents = 0, slides = 0;
        for (uint32_t seed = 0; seed < 500; ++seed)
        {
            Settings s;
            s.accent = c.accent;
            s.slide = c.slide;
            s.density = 0.5;
            s.seed = seed;
            const Pattern p = generate(s, oddPattern());
            for (const uint8_t f : p.flags)
            {
                if ((f & StepOn) == 0)
                {
                    // An off step must have all flag bits clear, so oddPattern's accent and slide
                    // bits are removed wherever the generator writes a rest.
                    EXPECT_EQ(f, 0) << "a rest carries no accent or slide";
                    continue;
                }
                ++on;
                accents += (f & StepAccent) != 0 ? 1 : 0;
                slides += (f & StepSlide) != 0 ? 1 : 0;
            }
        }
        // The shares are measured per on step, not per step, across all 500 seeds, within 0.02 of
        // the chance.
        EXPECT_NEAR((double)accents / on, c.accent, 0.02) << c.accent;
        EXPECT_NEAR((double)slides / on, c.slide, 0.02) << c.slide;
    }
}

TEST(PatternGenerator, KeepRhythmAndKeepNotesKeepWhatTheySay)
{
    Pattern from;
    for (int i = 0; i < Pattern::numSteps; ++i)
    {
        // Flags take the values 0..7 in turn, so the source holds every mix of those bits.
        from.flags[(size_t)i] = (uint8_t)(i % 8);
        from.notes[(size_t)i] = (int8_t)(i * 3 - 24); // -24..21: mostly outside any range's scale
    }
    const struct Case
    {
        Keep keep;
        bool flagsKept, notesKept;
    } cases[] = {{Keep::Nothing, false, false}, {Keep::Rhythm, true, false}, {Keep::Notes, false, true}};
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed < 40; ++seed)
        {
            Settings s;
            s.keep = c.keep;
            s.seed = seed;
            s.scale = Scale::MinorPentatonic;
            // A fresh line from the same settings with no source and keep left at its default; the
            // braces follow Settings' member order, ending with the seed.
            const Pattern fresh =
                generate({s.scale, s.octaves, s.density, s.accent, s.slide, s.length, seed});
            const Pattern p = generate(s, from);
            // A kept half is the source's; a new half is the one a fresh line of the seed has.
            EXPECT_EQ(p.flags, c.flagsKept ? from.flags : fresh.flags) << (int)c.keep << " seed " << seed;
            EXPECT_EQ(p.notes, c.notesKept ? from.notes : fresh.notes) << (int)c.keep << " seed " << seed;
        }
}

TEST(PatternGenerator, ChangingOneChanceLeavesTheOtherDrawsAsTheyWere)
{
    Settings s;
    s.seed = 7;
    const Pattern before = generate(s);
    // Only the accent chance changes. Notes and the on and slide bits must stay the same, so the
    // accent draw takes nothing from the others.
    s.accent = 0.9;
    const Pattern after = generate(s);
    EXPECT_EQ(after.notes, before.notes);
    for (int i = 0; i < Pattern::numSteps; ++i)
        EXPECT_EQ(after.flags[(size_t)i] & (StepOn | StepSlide),
                  before.flags[(size_t)i] & (StepOn | StepSlide))
            << i;
}

TEST(PatternGenerator, SettingsOutOfRangeAreClamped)
{
    Settings wild;
    wild.octaves = 9;
    wild.density = 7.0;
    wild.accent = -1.0;
    // A NaN slide clamps to 0.0, like the negative accent.
    wild.slide = std::numeric_limits<double>::quiet_NaN();
    wild.length = 40;
    const Settings s = clamped(wild);
    EXPECT_EQ(s.octaves, 2);
    EXPECT_EQ(s.density, 1.0);
    EXPECT_EQ(s.accent, 0.0);
    EXPECT_EQ(s.slide, 0.0);
    EXPECT_EQ(s.length, 16);
    // generate clamps raw settings itself: density 7 with length 40 writes 16 of 16 steps on.
    EXPECT_EQ(countOn(generate(wild), 16), 16);
}
