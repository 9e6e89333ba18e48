// Step recording: played notes, releases and rests in, the pattern's text out.

#include "engine/sequencer/StepRecorder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvek;

namespace
{
// "60/90" a note-on at velocity 90, "^60" its release, "R" a rest.
Pattern record(const std::string& events, int length, Pattern pattern, int& cursor)
{
    // The pattern comes in by value, so the caller's pattern stays as it was; the recorder writes
    // into this copy, which is returned along with the cursor the take reached.
    StepRecorder recorder(length);
    std::istringstream in(events);
    for (std::string token; in >> token;)
    {
        // Tokens are split on whitespace: "R" records a rest, "^60" releases note 60, and "60/90"
        // plays note 60 at velocity 90.
        if (token == "R")
            recorder.rest(pattern);
        else if (token[0] == '^')
            recorder.noteOff(std::stoi(token.substr(1)));
        else
        {
            const auto slash = token.find('/');
            recorder.noteOn(pattern, std::stoi(token.substr(0, slash)), std::stoi(token.substr(slash + 1)));
        }
    }
    cursor = recorder.cursor();
    return pattern;
}

// Appends count rest items, so withRests("1:0;3:3;1:-5", 13) gives sixteen items.
std::string withRests(const std::string& items, int count)
{
    std::string text = items;
    for (int i = 0; i < count; ++i)
        text += ";0:0";
    return text;
}

struct Case
{
    const char* name;
    const char* events;
    int length;
    std::string expected;
    int cursor;
};
} // namespace

TEST(StepRecorder, WritesTheTableOfTakes)
{
    // Notes are written relative to the first note, so 60, 63 and 55 give 0, 3 and -5. Past two
    // octaves they fold by octaves: 90 - 60 = 30 gives 18 and 20 - 60 = -40 gives -16, while 24
    // and -24 stay as they are.
    const Case cases[] = {
        {"transpositions from the first note; 100 and up accents", "60/90 ^60 63/100 ^63 55/99 ^55", 16,
         withRests("1:0;3:3;1:-5", 13), 3},
        {"a note held into the next slides", "60/90 67/90 ^60 ^67 60/90 ^60", 16,
         withRests("5:0;1:7;1:0", 13), 3},
        {"a chain of slides ends at a released note", "48/64 52/64 ^48 55/127 ^52 ^55 60/64 ^60", 16,
         withRests("5:0;5:4;3:7;1:12", 12), 4},
        {"pedal rests between notes", "60/90 ^60 R R 72/127 ^72", 16, withRests("1:0;0:0;0:0;3:12", 12), 4},
        {"a rest breaks the slide of a held note", "60/90 R 62/90 ^60 ^62", 16, withRests("1:0;0:0;1:2", 13),
         3},
        {"intervals past two octaves move by octaves", "60/90 ^60 90/90 ^90 20/90 ^20 84/90 ^84 36/90", 16,
         withRests("1:0;1:18;1:-16;1:24;1:-24", 11), 5},
        {"the take ends at the pattern's length", "60/90 ^60 62/90 ^62 64/90 ^64 65/90 67/90", 3,
         withRests("1:0;1:2;1:4", 13), 3},
    };
    for (const Case& c : cases)
    {
        int cursor = -1;
        EXPECT_EQ(record(c.events, c.length, Pattern{}, cursor).toString(), c.expected) << c.name;
        EXPECT_EQ(cursor, c.cursor) << c.name;
    }
}

TEST(StepRecorder, StepsAfterTheCursorKeepWhatTheyHeld)
{
    Pattern full;
    full.flags.fill(StepOn | StepAccent);
    full.notes.fill(5);
    int cursor = -1;
    const Pattern taken = record("40/20 ^40 R", 16, full, cursor);
    // Step 0 is overwritten with no accent (velocity 20), step 1 becomes a rest, and step 2, past
    // cursor 2, keeps its 3:5.
    EXPECT_EQ(taken.toString().substr(0, 12), "1:0;0:0;3:5;");
    EXPECT_EQ(cursor, 2);
}

TEST(StepRecorder, NotesAfterTheTakeChangeNothing)
{
    StepRecorder recorder(2);
    Pattern pattern;
    recorder.noteOn(pattern, 60, 90);
    recorder.noteOn(pattern, 62, 90);
    EXPECT_TRUE(recorder.finished());
    recorder.noteOn(pattern, 64, 90);
    // The first note was still held when the second came, so it slides; the third note leaves step
    // 2 empty.
    EXPECT_EQ(pattern.toString().substr(0, 12), "5:0;1:2;0:0;");
}
