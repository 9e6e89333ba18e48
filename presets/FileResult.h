#pragma once

// What reading or writing one of the user's files came to: done, the file
// missing (a first start, not a fault), or failed, with the sentence the
// panel shows and the command-line tool prints. Every reader and writer of a
// file (the user bank, program files, plug-in states, controller mappings)
// answers with this one type, so a caller never has to translate between
// shapes to tell the user what happened.
// Threads: a plain value; any thread.

#include <juce_core/juce_core.h>

namespace morvek
{

struct FileResult
{
    bool ok = true;
    bool missing = false;
    // A whole sentence naming the file and the reason; empty when ok.
    juce::String error;

    static FileResult done() { return {}; }
    static FileResult absent(const juce::String& why) { return {false, true, why}; }
    static FileResult failed(const juce::String& why) { return {false, false, why}; }

    explicit operator bool() const noexcept { return ok; }
};

} // namespace morvek
