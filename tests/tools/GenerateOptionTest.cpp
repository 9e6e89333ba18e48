// morvek-render --generate, run as a user runs it.

#include "engine/sequencer/PatternGenerator.h"
#include "tests/tools/RenderRun.h"

#include <gtest/gtest.h>

using namespace morvek;
using morvek::tooltest::printed;
using morvek::tooltest::render;

namespace
{
// A 16-step pattern that the keep= cases pass with --pattern; it is also parsed in-process as the
// generator's starting pattern.
const juce::String source = "1:1;0:2;3:3;5:4;1:5;0:6;7:7;1:8;1:9;0:10;3:11;5:12;0:13;3:14;1:15;0:16";

// The expected output comes from running the generator in-process on the same settings and
// pattern. The tool must print exactly that pattern text, then "length N", each followed by a
// newline.
juce::String expectedPrint(const generator::Settings& s, const Pattern& from = {})
{
    return juce::String(generator::generate(s, from).toString()) + "\nlength " + juce::String(s.length) +
           "\n";
}

// The arguments follow the field order of generator::Settings' aggregate initialisation, and keep
// defaults to Nothing.
generator::Settings settings(generator::Scale scale, int octaves, double density, double accent, double slide,
                             int length, uint32_t seed, generator::Keep keep = generator::Keep::Nothing)
{
    return {scale, octaves, density, accent, slide, length, seed, keep};
}
} // namespace

TEST(GenerateOption, PrintsTheGeneratorsPatternAndLength)
{
    using generator::Keep;
    using generator::Scale;
    const Pattern from = *Pattern::fromString(source.toStdString());
    // Each case pairs the words after --generate with the Settings they should parse to, plus
    // whether the source pattern is passed as well.
    const struct Case
    {
        const char* words;
        generator::Settings expected;
        bool fromSource;
    } cases[] = {
        {"scale=minor range=1 density=0.75 accent=0.3 slide=0.2 length=16 seed=42",
         settings(Scale::Minor, 1, 0.75, 0.3, 0.2, 16, 42), false},
        {"length=16", generator::Settings{}, false}, // the other keys at their defaults
        {"seed=4294967295 scale=BLUES range=2 length=5",
         settings(Scale::Blues, 2, 0.75, 0.25, 0.2, 5, 4294967295u), false},
        {"  scale=pentatonic   density=0.5  ", settings(Scale::MinorPentatonic, 1, 0.5, 0.25, 0.2, 16, 1),
         false},
        {"keep=rhythm seed=3 scale=phrygian",
         settings(Scale::Phrygian, 1, 0.75, 0.25, 0.2, 16, 3, Keep::Rhythm), true},
        {"keep=notes seed=3 length=8 density=1", settings(Scale::Minor, 1, 1.0, 0.25, 0.2, 8, 3, Keep::Notes),
         true},
    };
    // The cases cover keys in any order, upper-case values, surrounding spaces and "pentatonic"
    // meaning MinorPentatonic. They also cover 4294967295 as an accepted seed. Keys that are left
    // out must give what a default Settings gives, such as density 0.75, accent 0.25 and seed 1.
    for (const auto& c : cases)
    {
        juce::StringArray args{"--generate", c.words};
        // Only the keep= cases pass the source, and only they are compared against a generator
        // that started from it.
        if (c.fromSource)
            args.addArray({"--pattern", source});
        const auto run = printed(args);
        EXPECT_EQ(run.exitCode, 0) << c.words;
        EXPECT_EQ(run.printed, expectedPrint(c.expected, c.fromSource ? from : Pattern{})) << c.words;
    }
}

TEST(GenerateOption, RefusesWhatItCannotDoInOneLine)
{
    const struct Case
    {
        juce::StringArray args;
        const char* message;
    } cases[] = {
        {{"--generate", "scale=lydian"}, "scale needs chromatic, major, minor"},
        {{"--generate", "range=3"}, "range needs a number of 1 or 2"},
        {{"--generate", "range=1.5"}, "range needs a whole number"},
        {{"--generate", "density=1.01"}, "density needs a number from 0 to 1"},
        {{"--generate", "accent=-0.1"}, "accent needs a number from 0 to 1"},
        {{"--generate", "slide=nan"}, "slide needs a number from 0 to 1"},
        {{"--generate", "length=17"}, "length needs a number from 1 to 16"},
        {{"--generate", "seed=4294967296"}, "seed needs a number from 0 to 4294967295"},
        {{"--generate", "seed=2.5"}, "seed needs a whole number"},
        {{"--generate", "keep=both"}, "keep needs rhythm or notes"},
        {{"--generate", "tempo=120"}, "unknown key \"tempo\""},
        {{"--generate", "minor"}, "needs key=value words"},
        {{"--generate", "seed=1 seed=2"}, "seed is given twice"},
        {{"--generate", "keep=rhythm"}, "keep=rhythm needs --pattern"},
        {{"--generate", "keep=notes"}, "keep=notes needs --pattern"},
        {{"--generate", "seed=1", "--out", "x.wav"}, "takes no --out"},
        {{"--generate", "keep=notes", "--pattern", "1:0;2:0"}, "malformed pattern text"},
    };
    // Each refused word list must exit with code 2 and print one stderr line that starts with
    // "morvek-render: " and contains the given message. Using contains leaves the rest of the
    // wording free, so "scale needs chromatic, major, minor" only has to match the start of the
    // list of scales.
    for (const auto& c : cases)
    {
        const auto run = render(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.joinIntoString(" ");
        EXPECT_TRUE(run.errors.startsWith("morvek-render: ")) << run.errors;
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors;
        EXPECT_EQ(run.errors.indexOfChar('\n'), run.errors.length() - 1) << "one line: " << run.errors;
    }
}
