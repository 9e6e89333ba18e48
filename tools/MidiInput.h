#pragma once

#include "tools/DemoPhrase.h"

#include <juce_core/juce_core.h>

namespace morvek::render
{

// The events of a Standard MIDI File (type 0 or 1): all tracks merged, time
// stamps converted to seconds through the file's tempo map, meta events left
// out. The phrase ends at the file's last event, meta events included.
// Throws UsageError for a file that cannot be read as one.
Phrase readMidiFile(const juce::File& file);

} // namespace morvek::render
