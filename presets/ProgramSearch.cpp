/*
 * Filters the 200 programs by favourites, category and typed words, and moves through the result
 * as a ring. find runs matches over the factory presets first and then the user slots, so the
 * numbers it returns ascend, which step's binary searches rely on.
 */
#include "presets/ProgramSearch.h"

#include <algorithm>

namespace morvek
{
namespace programsearch
{

const juce::StringArray& categories()
{
    static const juce::StringArray nine{"ACID", "ARP", "BASS", "BRASS", "FUZZ", "FX", "LEAD", "PAD", "PLUCK"};
    return nine;
}

bool Filter::narrows() const
{
    // Text of only spaces or tabs narrows nothing, in line with matches, which lets empty words
    // through.
    return text.trim().isNotEmpty() || category.isNotEmpty() || favouritesOnly;
}

bool matches(const PresetData& program, int index, const Filter& filter, const Favourites& favourites)
{
    if (filter.favouritesOnly && !favourites.contains(index))
        return false;
    const juce::String category(program.category);
    // The user-bank pick goes by program number, not by the stored category. A user slot filed as
    // BASS still passes, and a factory preset never does.
    if (filter.category == Filter::userBank)
    {
        if (index < PresetManager::numFactory)
            return false;
    }
    else if (filter.category.isNotEmpty() && !category.equalsIgnoreCase(filter.category))
        return false;
    // Each word must appear, in any case, in the name or the category: "bass acid" passes a
    // program named ACID BASS 2. Empty text gives no words, so every program passes.
    const juce::String haystack = juce::String(program.name) + " " + category;
    const auto words = juce::StringArray::fromTokens(filter.text, " \t", "");
    return std::all_of(words.begin(), words.end(),
                       [&haystack](const juce::String& word)
                       { return word.isEmpty() || haystack.containsIgnoreCase(word); });
}

std::vector<int> find(const std::vector<PresetData>& factory, const std::vector<PresetData>& user,
                      const Filter& filter, const Favourites& favourites)
{
    std::vector<int> found;
    for (size_t i = 0; i < factory.size(); ++i)
        if (matches(factory[i], (int)i, filter, favourites))
            found.push_back((int)i);
    for (size_t j = 0; j < user.size(); ++j)
        if (const int program = PresetManager::numFactory + (int)j;
            matches(user[j], program, filter, favourites))
            found.push_back(program);
    return found;
}

int step(const std::vector<int>& found, int current, int direction)
{
    if (found.empty())
        return -1;
    if (direction > 0)
    {
        // With found {3, 7, 120}: from 7 forward gives 120, and from 120 it wraps to 3. Backward
        // from 5 gives 3, since lower_bound lands on 7, and from 3 it wraps to 120. Any direction
        // not above zero steps backward.
        const auto next = std::upper_bound(found.begin(), found.end(), current);
        return next == found.end() ? found.front() : *next;
    }
    const auto here = std::lower_bound(found.begin(), found.end(), current);
    return here == found.begin() ? found.back() : *(here - 1);
}

} // namespace programsearch
} // namespace morvek
