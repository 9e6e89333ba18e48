/*
 * Turns the kept connection list into tab-separated text and back, and merges the connections kept
 * earlier with those that stand now.
 */
#include "standalone/JackConnections.h"

namespace morvek::standalone
{

juce::String connectionsToText(const JackConnections& connections)
{
    juce::StringArray lines;
    for (const auto& c : connections)
        lines.add(c.ownPort + "\t" + c.otherPort);
    return lines.joinIntoString("\n");
}

JackConnections connectionsFromText(const juce::String& text)
{
    JackConnections connections;
    // A line with no tab, or with an empty side, gives an empty half and is dropped.
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        const auto own = line.upToFirstOccurrenceOf("\t", false, false);
        const auto other = line.fromFirstOccurrenceOf("\t", false, false);
        if (own.isNotEmpty() && other.isNotEmpty())
            connections.push_back({own, other});
    }
    return connections;
}

JackConnections connectionsToKeep(const JackConnections& kept, const JackConnections& standing,
                                  const std::function<bool(const juce::String&)>& portExists)
{
    // Standing connections come first, in their own order. A kept one is added only if its other
    // port is absent and it is not already in the list.
    JackConnections result = standing;
    for (const auto& c : kept)
        if (!portExists(c.otherPort) && std::find(result.begin(), result.end(), c) == result.end())
            result.push_back(c);
    return result;
}

} // namespace morvek::standalone
