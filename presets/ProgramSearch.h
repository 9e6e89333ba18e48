#pragma once

// Finding programs among the 200 by what the user types and picks: words of
// a name or category in any order and any case, one category (or the user
// bank), and the favourites. Threads: message thread only.

#include "presets/Favourites.h"
#include "presets/PresetManager.h"

#include <vector>

namespace morvek
{
namespace programsearch
{

// The factory bank's nine categories, in the order the browser shows them.
const juce::StringArray& categories();

// What a user pick in the browser narrows the programs to; the defaults
// narrow nothing.
struct Filter
{
    // Words separated by spaces; each must occur in the name or the category.
    juce::String text;
    // One of categories(), userBank, or empty for any.
    juce::String category;
    bool favouritesOnly = false;

    static constexpr const char* userBank = "USER";

    bool narrows() const;
};

bool matches(const PresetData& program, int index, const Filter& filter, const Favourites& favourites);

// The numbers of the programs `filter` lets through, in program order:
// factory preset i is program i, user slot j is program numFactory + j.
std::vector<int> find(const std::vector<PresetData>& factory, const std::vector<PresetData>& user,
                      const Filter& filter, const Favourites& favourites);

// The program `direction` (+1 or -1) places from `current` among `found`,
// which is a ring; from a program not in `found`, the nearest one in that
// direction. -1 when `found` is empty.
int step(const std::vector<int>& found, int current, int direction);

} // namespace programsearch
} // namespace morvek
