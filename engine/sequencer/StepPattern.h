#pragma once

// The live 16-step acid pattern.

#include <atomic>
#include <cstdint>
#include <string>

namespace morvek
{

// Bits of a step's flags byte.
enum StepFlag : uint8_t
{
    StepOn = 1,
    StepAccent = 2,
    StepSlide = 4
};

// The 16-step acid pattern. Every element is an atomic of its own so the
// audio thread can play it while the message thread edits it; a whole-pattern
// update is a sequence of per-step stores (flags, then notes), never one
// atomic operation.
// Threads: elements may be stored from the message thread and loaded from the
// audio thread at any time; toString and fromString run on the message thread.
struct StepPattern
{
    static constexpr int numSteps = 16;

    std::atomic<uint8_t> flags[numSteps] = {};
    std::atomic<int8_t> notes[numSteps] = {};

    // Text form: 16 "flags:note" items joined by ";".
    std::string toString() const;

    // Parses the text form. Stores all 16 steps and returns true on success;
    // on failure returns false and leaves every step as it was.
    bool fromString(const std::string& text);
};

} // namespace morvek
