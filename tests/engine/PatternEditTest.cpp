/*
 * Tests the pattern and chain editing functions: shifting whole steps, rotating only the notes of
 * sounding steps, setting lengths, copying patterns, and inserting, removing and moving chain
 * entries. numbered gives every step a distinct note, flags and ratchet, so any moved step shows
 * where it came from. notesOf renders a pattern's notes as text for comparison, and chained builds
 * a set from chain letters. Each test also applies the opposite edit or compares against untouched
 * data, to prove the edit moved only what it should.
 */
#include "engine/sequencer/StepPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace morvek;
using namespace morvek::patternedit;

namespace
{
// A pattern whose step s holds note s and flags and options that tell every
// step apart from its neighbours, so a moved step is seen wherever it lands.
Pattern numbered()
{
    Pattern pattern;
    for (int s = 0; s < Pattern::numSteps; ++s)
    {
        // Accent on even steps and slide on multiples of 3, combined with the note, so
        // neighbouring steps always differ.
        pattern.flags[(size_t)s] =
            (uint8_t)(StepOn | (s % 2 == 0 ? StepAccent : 0) | (s % 3 == 0 ? StepSlide : 0));
        pattern.notes[(size_t)s] = (int8_t)s;
        // Ratchet cycles from 1 to maxRatchet, never 0.
        pattern.options[(size_t)s].ratchet = (uint8_t)(1 + s % StepOptions::maxRatchet);
    }
    return pattern;
}

// The notes of a pattern as "0 1 2 ...", "-" for a silent step.
std::string notesOf(const Pattern& pattern)
{
    std::string text;
    for (int s = 0; s < Pattern::numSteps; ++s)
        text += (s > 0 ? " " : "") +
                ((pattern.flags[(size_t)s] & StepOn) != 0 ? std::to_string(pattern.notes[(size_t)s]) : "-");
    return text;
}

PatternSet chained(const char* letters)
{
    PatternSet set;
    // Inside a helper EXPECT records a failure but still returns the set, so a bad letter string
    // does not stop the test.
    EXPECT_TRUE(set.readChainText(letters));
    return set;
}
} // namespace

TEST(PatternEdit, ShiftTurnsThePlayedStepsWholeAndLeavesTheRestAlone)
{
    struct Case
    {
        int length, by;
        const char* notes;
    };
    // Only the first `length` steps turn and the rest stay in place. `by` wraps around the length,
    // so -5 on 4 acts as -1 and 16 on 16 changes nothing. Lengths 0 and 1 leave the pattern as it
    // is, and 99 acts as 16. With by -1, step 0 receives step 1.
    const Case cases[] = {
        {16, -1, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0"}, {16, 1, "15 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"},
        {16, 16, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"}, {4, -1, "1 2 3 0 4 5 6 7 8 9 10 11 12 13 14 15"},
        {4, 1, "3 0 1 2 4 5 6 7 8 9 10 11 12 13 14 15"},   {4, -5, "1 2 3 0 4 5 6 7 8 9 10 11 12 13 14 15"},
        {1, 1, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},   {0, 1, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
        {99, 1, "15 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"},
    };
    const Pattern before = numbered();
    for (const auto& c : cases)
    {
        const Pattern shifted = shiftSteps(before, c.length, c.by);
        EXPECT_EQ(notesOf(shifted), c.notes) << c.length << " by " << c.by;
        // Flags and options travel with their notes.
        for (int s = 0; s < Pattern::numSteps; ++s)
        {
            // Each note equals its original step index, so the note points back to the step whose
            // flags and options should have travelled with it.
            const auto from = (size_t)shifted.notes[(size_t)s];
            EXPECT_EQ(shifted.flags[(size_t)s], before.flags[from]) << s;
            EXPECT_EQ(shifted.options[(size_t)s], before.options[from]) << s;
        }
        EXPECT_EQ(shiftSteps(shifted, c.length, -c.by), before) << "a shift back undoes it";
    }
}

TEST(PatternEdit, RotateTurnsTheNotesOfSoundingStepsAndKeepsTheRhythm)
{
    struct Case
    {
        std::vector<int> silent;
        int length, by;
        const char* notes;
    };
    // Only sounding steps inside the length trade notes. With steps 1 and 3 silent and length 6,
    // notes 0, 2, 4, 5 on steps 0, 2, 4, 5 turn by 1 into 5, 0, 2, 4. A single sounding step or
    // none leaves everything as it is.
    const Case cases[] = {
        {{}, 16, 1, "15 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"},
        {{}, 4, -1, "1 2 3 0 4 5 6 7 8 9 10 11 12 13 14 15"},
        {{1, 3}, 6, 1, "5 - 0 - 2 4 6 7 8 9 10 11 12 13 14 15"},
        {{1, 3}, 6, -1, "2 - 4 - 5 0 6 7 8 9 10 11 12 13 14 15"},
        {{1, 2, 3}, 4, 1, "0 - - - 4 5 6 7 8 9 10 11 12 13 14 15"},
        {{0, 1, 2, 3}, 4, 1, "- - - - 4 5 6 7 8 9 10 11 12 13 14 15"},
    };
    for (const auto& c : cases)
    {
        Pattern before = numbered();
        for (const int s : c.silent)
            before.flags[(size_t)s] = (uint8_t)(before.flags[(size_t)s] & ~StepOn);
        const Pattern rotated = rotateNotes(before, c.length, c.by);
        EXPECT_EQ(notesOf(rotated), c.notes) << c.length << " by " << c.by;
        EXPECT_EQ(rotated.flags, before.flags) << "the rhythm stays";
        EXPECT_EQ(rotateNotes(rotated, c.length, -c.by), before);
    }
}

TEST(PatternEdit, LengthAndCopy)
{
    // All eight slots start as numbered() with length 16; slot 2 is emptied so the copy below is
    // recognisable.
    PatternSet set = PatternSet::copiesOf(numbered());
    set.patterns[2] = Pattern{};
    setLength(set, 2, 5);
    EXPECT_EQ(set.lengths[2], 5);
    // Lengths are clamped to 1..16: 0 becomes 1 and 17 becomes 16.
    setLength(set, 2, 0);
    EXPECT_EQ(set.lengths[2], 1);
    setLength(set, 2, 17);
    EXPECT_EQ(set.lengths[2], 16);

    setLength(set, 2, 7);
    copyPattern(set, 2, 5);
    EXPECT_EQ(set.patterns[5], Pattern{});
    EXPECT_EQ(set.lengthOf(5), 7) << "the length comes with the steps";
    EXPECT_EQ(set.patterns[0], numbered()) << "the others stay";
    EXPECT_EQ(set.lengthOf(0), 16);
}

TEST(PatternEdit, ChainEntriesAreInsertedRemovedAndMoved)
{
    enum Op
    {
        Insert,
        Remove,
        Move
    };
    struct Case
    {
        const char* before;
        Op op;
        int position, value; // the pattern to insert or the places to move by
        bool made;
        const char* after;
    };
    // Chains hold at most 16 entries and take pattern indices 0 to 7. Insert accepts positions
    // from 0 through the current size, remove refuses to empty the chain, and move fails when the
    // target falls outside it.
    const Case cases[] = {
        {"A", Insert, 1, 1, true, "AB"},
        {"AB", Insert, 0, 2, true, "CAB"},
        {"AB", Insert, 1, 7, true, "AHB"},
        {"AB", Insert, 3, 0, false, "AB"},
        {"AB", Insert, -1, 0, false, "AB"},
        {"AB", Insert, 1, 8, false, "AB"},
        {"AAAAAAAAAAAAAAAA", Insert, 0, 1, false, "AAAAAAAAAAAAAAAA"},
        {"AAAAAAAAAAAAAAA", Insert, 15, 1, true, "AAAAAAAAAAAAAAAB"},
        {"ABC", Remove, 0, 0, true, "BC"},
        {"ABC", Remove, 2, 0, true, "AB"},
        {"ABC", Remove, 3, 0, false, "ABC"},
        {"A", Remove, 0, 0, false, "A"},
        {"ABCD", Move, 0, 1, true, "BACD"},
        {"ABCD", Move, 3, -1, true, "ABDC"},
        {"ABCD", Move, 0, 3, true, "BCDA"},
        {"ABCD", Move, 3, -3, true, "DABC"},
        {"ABCD", Move, 0, -1, false, "ABCD"},
        {"ABCD", Move, 3, 1, false, "ABCD"},
    };
    for (const auto& c : cases)
    {
        PatternSet set = chained(c.before);
        const PatternSet unchanged = set;
        const bool made = c.op == Insert   ? insertChainEntry(set, c.position, c.value)
                          : c.op == Remove ? removeChainEntry(set, c.position)
                                           : moveChainEntry(set, c.position, c.value);
        EXPECT_EQ(made, c.made) << c.before << " " << c.op << " " << c.position;
        EXPECT_EQ(set.chainText(), c.after) << c.before << " " << c.op << " " << c.position;
        if (!made)
        {
            // A refused edit must leave every byte of the set as it was, unused chain entries
            // included.
            EXPECT_EQ(std::memcmp(&set, &unchanged, sizeof set), 0) << "a refused edit changes nothing";
        }
        // What an edit leaves reads back as its letters would: unused entries hold 0.
        EXPECT_EQ(set.chain, chained(c.after).chain) << c.before;
    }
}
