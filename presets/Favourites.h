#pragma once

// The programs the user marked with a star, kept beside the user bank in a
// file of their own:
//   <MorvekOneFavourites formatVersion="1"><Favourite program="12"/>...</MorvekOneFavourites>
// A program is named by its number (0..199), as hosts name programs.
// Threads: message thread only.

#include <juce_core/juce_core.h>

#include <set>

namespace morvek
{

class Favourites
{
public:
    static constexpr const char* rootTag = "MorvekOneFavourites";

    bool contains(int program) const { return marked.count(program) > 0; }
    bool empty() const { return marked.empty(); }
    const std::set<int>& programs() const { return marked; }

    // Marks `program` when it is not marked, unmarks it when it is.
    void toggle(int program);

    enum class FileState
    {
        missing,
        damaged,
        read
    };

    // Reads `file` through the bounded XML reader. A missing file leaves no
    // favourites; a damaged one (unreadable, malformed, too big, another
    // document) is copied to "<name>.bak" so that the next write loses
    // nothing of it, and leaves no favourites either. Numbers out of range
    // are skipped.
    FileState read(const juce::File& file);

    // Writes the whole file through a temporary beside it that replaces it
    // in one rename; false, with the old file untouched, when that fails.
    bool write(const juce::File& file) const;

    // The favourites file beside the user bank.
    static juce::File defaultFile();

private:
    std::set<int> marked;
};

} // namespace morvek
