#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace morvek::standalone
{

// One connection of one of our ports: our port's short name ("out_L") and the
// other port's full name ("system:playback_1").
struct JackConnection
{
    juce::String ownPort, otherPort;
    bool operator==(const JackConnection& other) const
    {
        return ownPort == other.ownPort && otherPort == other.otherPort;
    }
};

using JackConnections = std::vector<JackConnection>;

// The connections the standalone keeps between runs, as text in its settings:
// one "own<TAB>other" line per connection.
juce::String connectionsToText(const JackConnections& connections);
JackConnections connectionsFromText(const juce::String& text);

// What to keep after the connections changed: those that stand now, and those
// kept before whose other port is gone for the moment (its program not
// started yet); one the user undid while both ports exist is forgotten.
JackConnections connectionsToKeep(const JackConnections& kept, const JackConnections& standing,
                                  const std::function<bool(const juce::String&)>& portExists);

} // namespace morvek::standalone
