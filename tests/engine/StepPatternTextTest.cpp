#include "engine/sequencer/StepPattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace morvek;

namespace
{
const std::string userDefault = "3:0;0:0;5:12;3:0;1:3;0:0;7:0;1:10;1:12;0:0;3:7;5:5;0:0;3:12;1:3;0:0";

std::string repeatItem(const std::string& item, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ";" : "") + item;
    return text;
}

// A pattern whose every step differs from anything a test text writes.
void fillWithMarker(StepPattern& pattern)
{
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        pattern.flags[s] = (uint8_t)(s % 8);
        pattern.notes[s] = (int8_t)(s - 20);
    }
}

void expectMarker(const StepPattern& pattern, const std::string& what)
{
    for (int s = 0; s < StepPattern::numSteps; ++s)
    {
        EXPECT_EQ(pattern.flags[s].load(), s % 8) << what << " step " << s;
        EXPECT_EQ(pattern.notes[s].load(), s - 20) << what << " step " << s;
    }
}
} // namespace

TEST(StepPatternText, WritesEveryStepAsFlagsColonNote)
{
    StepPattern pattern;
    EXPECT_EQ(pattern.toString(), repeatItem("0:0", 16));

    pattern.flags[3] = 7;
    pattern.notes[3] = -12;
    pattern.flags[15] = 255;
    pattern.notes[15] = 24;
    EXPECT_EQ(pattern.toString(), "0:0;0:0;0:0;7:-12;" + repeatItem("0:0", 11) + ";255:24");
}

TEST(StepPatternText, ReadsBackWhatItWrote)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        StepPattern written;
        for (int s = 0; s < StepPattern::numSteps; ++s)
        {
            written.flags[s] = (uint8_t)std::uniform_int_distribution<int>(0, 7)(random);
            written.notes[s] = (int8_t)std::uniform_int_distribution<int>(-24, 24)(random);
        }
        StepPattern read;
        ASSERT_TRUE(read.fromString(written.toString()));
        for (int s = 0; s < StepPattern::numSteps; ++s)
        {
            EXPECT_EQ(read.flags[s].load(), written.flags[s].load());
            EXPECT_EQ(read.notes[s].load(), written.notes[s].load());
        }
    }

    StepPattern user;
    ASSERT_TRUE(user.fromString(userDefault));
    EXPECT_EQ(user.toString(), userDefault);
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
        StepPattern pattern;
        fillWithMarker(pattern);
        EXPECT_EQ(pattern.fromString(c.text), c.accepted) << c.what;
        if (!c.accepted)
        {
            expectMarker(pattern, c.what);
            continue;
        }
        EXPECT_EQ(pattern.flags[c.step].load(), c.flags) << c.what;
        EXPECT_EQ(pattern.notes[c.step].load(), c.note) << c.what;
        for (int s = 0; s < StepPattern::numSteps; ++s)
        {
            EXPECT_LE(pattern.flags[s].load(), 7) << c.what;
            EXPECT_GE(pattern.notes[s].load(), -24) << c.what;
            EXPECT_LE(pattern.notes[s].load(), 24) << c.what;
        }
    }
}
