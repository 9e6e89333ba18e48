/*
 * Tests program search over the 100 factory presets followed by 100 empty user slots, which are
 * numbered 100 to 199. It also tests stepping through the found list as a ring, when a filter
 * counts as narrowing, and how Favourites survives a write and read through its file. The file
 * tests use a temporary folder, which TempBankFolder provides. They cover a good round trip,
 * damaged files that are moved to a .bak copy, and entries with out-of-range program numbers that
 * are skipped.
 */
#include "presets/ProgramSearch.h"
#include "presets/UserBank.h"
#include "tests/presets/TempBankFolder.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace morvek;
using programsearch::Filter;

namespace
{

// Inclusive at both ends: range(0, 13) gives the 14 numbers 0 to 13.
std::vector<int> range(int first, int last)
{
    std::vector<int> numbers((size_t)(last - first + 1));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

std::vector<PresetData> freeUserSlots()
{
    std::vector<PresetData> slots;
    for (int j = 0; j < userbank::numSlots; ++j)
        slots.push_back(userbank::freeSlot(j));
    return slots;
}

struct SearchCase
{
    const char* text;
    const char* category;
    bool favouritesOnly;
    std::vector<int> expected;
};

} // namespace

TEST(ProgramSearch, FindsByWordsOfNameAndCategoryInAnyOrderAndCase)
{
    const auto factory = buildFactoryPresets();
    const auto user = freeUserSlots();
    Favourites favourites;
    // Marks 0 and 17 in the factory bank and 150 in the user bank, for the favourites-only cases.
    for (const int program : {0, 17, 150})
        favourites.toggle(program);

    // Results are program numbers in ascending order. For example, "bass fuzz" finds only 89, FUZZ
    // BASS, because BASS sits in its name and FUZZ is its category.
    const SearchCase cases[] = {
        {"acid", "", false, range(0, 13)},  // name or category
        {"lead acid", "", false, {0}},      // words in any order
        {"Acid LEAD", "", false, {0}},      // any case
        {"  tube   sub ", "", false, {15}}, // spaces around and between
        {"stab tube", "", false, {86}},     // every word must match
        {"bass fuzz", "", false, {89}},     // one word the name, one the category
        {"pluck arp", "", false, {56}},
        {"s&h", "", false, {95}},           // signs are letters too
        {"fx", "", false, range(94, 99)},   // a category word
        {"zzz", "", false, {}},             // no match
        {"", "BASS", false, range(14, 29)}, // a category alone
        {"reese", "BASS", false, {17, 18}},
        {"tube", "LEAD", false, {44}},
        {"", "USER", false, range(100, 199)}, // the user bank
        {"user 007", "", false, {106}},
        {"bass", "", true, {17}}, // favourites only
        {"", "", true, {0, 17, 150}},
        {"", "USER", true, {150}},
        {"", "", false, range(0, 199)}, // no filter: all 200
    };
    for (const auto& c : cases)
    {
        const Filter filter{c.text, c.category, c.favouritesOnly};
        EXPECT_EQ(programsearch::find(factory, user, filter, favourites), c.expected)
            << "\"" << c.text << "\" in [" << c.category << "]" << (c.favouritesOnly ? " favourites" : "");
    }
}

TEST(ProgramSearch, TheArrowsStepThroughWhatTheFilterFoundAsARing)
{
    const std::vector<int> found{3, 17, 150};
    struct StepCase
    {
        int current, direction, expected;
    };
    // From a program the filter hides, the step goes to the nearest found number in that
    // direction: 10 forward gives 17 and 10 back gives 3. Past either end it wraps, so 199 forward
    // gives 3 and 0 back gives 150.
    const StepCase cases[] = {
        {17, 1, 150}, {150, 1, 3}, {3, -1, 150}, {17, -1, 3},  // within, wrapping at both ends
        {10, 1, 17},  {10, -1, 3}, {199, 1, 3},  {0, -1, 150}, // from a program the filter hides
    };
    for (const auto& c : cases)
        EXPECT_EQ(programsearch::step(found, c.current, c.direction), c.expected)
            << c.current << " " << c.direction;
    // An empty list has nowhere to go and yields -1.
    EXPECT_EQ(programsearch::step({}, 5, 1), -1);
}

TEST(ProgramSearch, OnlyTextCategoryOrStarsNarrow)
{
    EXPECT_FALSE(Filter{}.narrows());
    // Text made only of spaces counts as no text.
    EXPECT_FALSE((Filter{"   ", "", false}.narrows()));
    EXPECT_TRUE((Filter{"a", "", false}.narrows()));
    EXPECT_TRUE((Filter{"", "PAD", false}.narrows()));
    EXPECT_TRUE((Filter{"", "", true}.narrows()));
}

TEST(Favourites, SurviveARoundTripThroughTheirFile)
{
    const TempBankFolder folder;
    const juce::File file = folder.folder.getChildFile("favourites.xml");
    Favourites written;
    // Toggling 42 twice leaves it unmarked, so only 0, 7 and 199 should survive.
    for (const int program : {0, 42, 199, 42, 7})
        written.toggle(program); // 42 twice: marked, then unmarked
    // On failure, write is called a second time just to print its error.
    ASSERT_TRUE(written.write(file)) << written.write(file).error;

    Favourites read;
    EXPECT_TRUE(read.read(file));
    EXPECT_EQ(read.programs(), (std::set<int>{0, 7, 199}));
    // A file that doesn't exist is reported as missing, which is not the same as damaged.
    EXPECT_TRUE(Favourites().read(folder.folder.getChildFile("none.xml")).missing);
}

TEST(Favourites, ADamagedFileIsKeptAsBackupAndLeavesNone)
{
    const TempBankFolder folder;
    const juce::File file = folder.folder.getChildFile("favourites.xml");
    const juce::File backup = folder.folder.getChildFile("favourites.xml.bak");
    const char* damaged[] = {
        "<MorvekOneFavourites><Favourite program=\"3\"", // cut short
        "<MorvekOneUserBank/>",                          // another document
        "<MorvekOneFavourites formatVersion=\"99\"/>",   // a newer format
        "",                                              // empty
    };
    for (const char* text : damaged)
    {
        // Clears the previous case's backup, so the comparison below sees only this text.
        backup.deleteFile();
        ASSERT_TRUE(file.replaceWithText(text));
        Favourites favourites;
        // The mark made before reading must be gone afterwards: a failed read leaves no favourites
        // at all.
        favourites.toggle(5);
        const FileResult damagedRead = favourites.read(file);
        EXPECT_FALSE(damagedRead) << text;
        EXPECT_FALSE(damagedRead.missing) << text;
        EXPECT_TRUE(damagedRead.error.contains(backup.getFullPathName())) << damagedRead.error;
        EXPECT_TRUE(favourites.empty()) << text;
        // The backup must hold the damaged bytes unchanged, including an empty file.
        EXPECT_EQ(backup.loadFileAsString(), juce::String(text)) << text;
        // The next write starts afresh rather than keeping another copy.
        EXPECT_TRUE(favourites.read(file).missing) << text;
    }

    // Numbers out of range are skipped, the rest kept.
    ASSERT_TRUE(file.replaceWithText("<MorvekOneFavourites formatVersion=\"1\"><Favourite program=\"-1\"/>"
                                     "<Favourite program=\"200\"/><Favourite program=\"x\"/>"
                                     "<Favourite program=\"12\"/></MorvekOneFavourites>"));
    // A fresh object, so the set read comes only from the file: entries -1, 200 and "x" are
    // dropped and 12 is kept.
    Favourites favourites;
    EXPECT_TRUE(favourites.read(file));
    EXPECT_EQ(favourites.programs(), std::set<int>{12});
}
