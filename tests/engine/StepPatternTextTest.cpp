/*
 * Checks the text form of a step pattern and the live sharing of a pattern between threads.
 * toString writes ';'-separated "flags:note" items, and fromString reads them back or returns no
 * value when it refuses the text. The tests pin the exact written text, round trips, which texts
 * are accepted, and how out-of-range values are masked or clamped. The last test has a writer
 * thread store into a WholeValue<Pattern> while this thread loads it, and it counts any load that
 * is neither stored pattern.
 */
#include "engine/sequencer/StepPattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

using namespace morvek;

namespace
{
const std::string userDefault = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";

// Joins count copies of item with ';' and adds no trailing separator: repeatItem("0:0", 3) is
// "0:0;0:0;0:0", and a count of 0 gives an empty string.
std::string repeatItem(const std::string& item, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ";" : "") + item;
    return text;
}

// Flags stay in 0..7 and notes in -24..24, so the values come through parsing unchanged. Salts 1
// and 4 give different flags at every step, because (s + 1) % 8 never equals (s + 4) % 8. So a
// load that mixes steps of the two differs from both.
Pattern distinctSteps(int salt)
{
    Pattern pattern;
    for (int s = 0; s < Pattern::numSteps; ++s)
    {
        pattern.flags[(size_t)s] = (uint8_t)((s + salt) % 8);
        pattern.notes[(size_t)s] = (int8_t)((s * 7 + salt) % 49 - 24);
    }
    return pattern;
}
} // namespace

TEST(StepPatternText, WritesEveryStepAsFlagsColonNote)
{
    Pattern pattern;
    EXPECT_EQ(pattern.toString(), repeatItem("0:0", 16));

    pattern.flags[3] = 7;
    pattern.notes[3] = -12;
    pattern.flags[15] = 255;
    pattern.notes[15] = 24;
    // Flags are written raw, not masked, so 255 comes out as 255, and notes keep their sign.
    EXPECT_EQ(pattern.toString(), "0:0;0:0;0:0;7:-12;" + repeatItem("0:0", 11) + ";255:24");
}

TEST(StepPatternText, ReadsBackWhatItWrote)
{
    // A fixed seed makes the 200 rounds the same on every run. Values are drawn inside the
    // accepted ranges, so masking and clamping leave them alone and the read pattern must equal
    // the written one.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        Pattern written;
        for (int s = 0; s < Pattern::numSteps; ++s)
        {
            written.flags[(size_t)s] = (uint8_t)std::uniform_int_distribution<int>(0, 7)(random);
            written.notes[(size_t)s] = (int8_t)std::uniform_int_distribution<int>(-24, 24)(random);
        }
        const auto read = Pattern::fromString(written.toString());
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == written);
    }

    const auto user = Pattern::fromString(userDefault);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->toString(), userDefault);
}

TEST(StepPatternText, AcceptsAndRefusesTexts)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
        int step;  // a step to check when accepted
        int flags; // its flags
        int note;  // its note
    };
    const std::string tail15 = ";" + repeatItem("0:0", 15); // steps 1 to 15
    // "9:0" keeps 9 & 7 = 1, "-1:0" keeps 7, and notes 30 and -99 clamp to 24 and -24. Items past
    // the 16th are ignored, even malformed ones. An empty or unparsable item among the first
    // sixteen refuses the whole text, and so does a space before the colon.
    const Case cases[] = {
        {"sixteen items", userDefault, true, 2, 5, 12},
        {"a 17th item is ignored", userDefault + ";9:9", true, 15, 0, 0},
        {"a malformed 17th item is ignored", userDefault + ";x", true, 0, 3, 0},
        {"a trailing separator", userDefault + ";", true, 14, 1, 3},
        {"flags masked to three bits", "9:0" + tail15, true, 0, 1, 0},
        {"a negative flag keeps its low bits", "-1:0" + tail15, true, 0, 7, 0},
        {"note clamped up", "1:30" + tail15, true, 0, 1, 24},
        {"note clamped down", "1:-99" + tail15, true, 0, 1, -24},
        {"space after the colon", "3: 0" + tail15, true, 0, 3, 0},
        {"leading space and a plus sign", " 3:+5" + tail15, true, 0, 3, 5},
        {"anything after the second number", "3:0abc" + tail15, true, 0, 3, 0},
        {"space before the colon", "3 :0" + tail15, false, 0, 0, 0},
        {"empty text", "", false, 0, 0, 0},
        {"fifteen items", repeatItem("1:1", 15), false, 0, 0, 0},
        {"an empty item", "1:1;;" + repeatItem("1:1", 14), false, 0, 0, 0},
        {"a missing note", "1" + tail15, false, 0, 0, 0},
        {"a letter for a number", "a:1" + tail15, false, 0, 0, 0},
        {"a bad item late in the text", repeatItem("1:1", 15) + ";1:x", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto pattern = Pattern::fromString(c.text);
        EXPECT_EQ(pattern.has_value(), c.accepted) << c.what;
        if (!pattern)
            continue;
        EXPECT_EQ(pattern->flags[(size_t)c.step], c.flags) << c.what;
        EXPECT_EQ(pattern->notes[(size_t)c.step], c.note) << c.what;
        // Every step of an accepted text, not only the checked one, must end inside the flag and
        // note ranges.
        for (int s = 0; s < Pattern::numSteps; ++s)
        {
            EXPECT_LE(pattern->flags[(size_t)s], 7) << c.what;
            EXPECT_GE(pattern->notes[(size_t)s], -24) << c.what;
            EXPECT_LE(pattern->notes[(size_t)s], 24) << c.what;
        }
    }
}

// While one thread stores two patterns in turn as fast as it can, every load
// of another thread is one of the two whole, never a mix of both.
TEST(StepPatternText, LiveLoadsAreWholePatterns)
{
    const Pattern first = distinctSteps(1);
    const Pattern second = distinctSteps(4);
    WholeValue<Pattern> live(first);
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            // The last store is at i = 199999, an odd index, which stores first; the final load
            // checks that.
            for (int i = 0; i < 200000; ++i)
                live.store(i % 2 == 0 ? second : first);
            done.store(true);
        });
    int mixed = 0;
    int skipped = 0;
    int loads = 0;
    while (!done.load())
    {
        // seen starts as first, so a load that returns false and leaves seen alone still passes
        // the mixed check; only a copy torn between the two patterns counts as mixed.
        Pattern seen = first;
        if (!live.tryLoad(seen))
            ++skipped;
        mixed += (seen != first && seen != second) ? 1 : 0;
        ++loads;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << loads << " loads, " << skipped << " during a store";
    EXPECT_TRUE(live.load() == first) << "the last store";
}
