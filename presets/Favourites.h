#pragma once

// The programs the user marked with a star, kept beside the user bank in a
// file of their own:
//   <MorvekOneFavourites formatVersion="1"><Favourite program="12"/>...</MorvekOneFavourites>
// A program is named by its number (0..199), as hosts name programs.
// Threads: message thread only.

#include "presets/FileResult.h"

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

    // Reads the regular file `file`, bounded, through the XML reader. A
    // missing file leaves no favourites (absent); a damaged one (unreadable,
    // malformed, too big, another document) is copied beside it as
    // "<name>.bak", so that the next write loses nothing of it, then taken
    // away, and leaves no favourites either (failed, naming the copy).
    // Numbers out of range are skipped.
    FileResult read(const juce::File& file);

    // Reads as `read` does but leaves a damaged file where it is, as a tool
    // that only looks at the favourites must.
    FileResult inspect(const juce::File& file);

    // Writes the whole file or nothing; failed, with the old file untouched,
    // naming the reason.
    FileResult write(const juce::File& file) const;

    // The favourites file beside the user bank.
    static juce::File defaultFile();

private:
    static FileResult keepAside(const juce::File& file, const FileResult& why);

    std::set<int> marked;
};

} // namespace morvek
