#pragma once

// The standalone's settings file (its window, audio setup, connections and
// last state) is read and written by JUCE, which takes a file it cannot read
// as empty and writes over it at exit, and which waits for ever on a pipe
// and reads a file of any size whole. Before JUCE opens it, a settings file
// that does not read is moved aside, so the user's bytes are never written
// over and JUCE starts from a free path.
// Threads: no shared state; any thread.

#include "presets/FileResult.h"

#include <juce_core/juce_core.h>

namespace morvek
{
namespace settingsfile
{

// Leaves `file` as it is when it is absent, empty (nothing of the user's in
// it) or a settings document JUCE reads. Anything else (damaged or foreign
// XML, a folder, a pipe, a device, a link that loops, a file too large) is
// renamed to the first free "<name>.bak" beside it, never replacing an
// earlier copy; `kept` is set to that name. Done when nothing had to be
// kept; failed otherwise, with the sentence to tell the user, naming where
// the file was kept or why it could not be.
FileResult keepUnreadable(const juce::File& file, juce::File& kept);

} // namespace settingsfile
} // namespace morvek
