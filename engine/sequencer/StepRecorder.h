#pragma once

#include "engine/sequencer/StepPattern.h"

namespace morvek
{

// A take of step recording: the notes played on a keyboard write a pattern
// one step each, from its first step to its length. The first note is the
// root; a step's transposition is its note minus the root, moved by octaves
// into the pattern's range; a velocity of 100 or more accents the step; a
// note still held when the next one starts slides into it; a rest (the
// sustain pedal or the panel's REST) writes a silent step. Steps past the
// cursor keep what they held, so a take stopped early loses nothing after it.
// Threads: a plain value, for one thread (the panel's: the audio thread only
// hands the events over).
class StepRecorder
{
public:
    static constexpr int accentVelocity = 100;
    static constexpr int maxTranspose = 24;

    // A take over the first `length` steps (kept within 1..16).
    explicit StepRecorder(int length) noexcept;

    // Each writes the step at the cursor of `pattern` and advances it; after
    // the last step they change nothing.
    void noteOn(Pattern& pattern, int note, int velocity) noexcept;
    void rest(Pattern& pattern) noexcept;
    // A released note no longer slides into the next one.
    void noteOff(int note) noexcept;

    // The step the next note writes; the length once the take is over.
    int cursor() const noexcept { return next; }
    bool finished() const noexcept { return next >= length; }

    // The transposition of `note` over `root`, folded by octaves into -24..24.
    static int transposition(int note, int root) noexcept;

private:
    int length;
    int next = 0;
    int root = -1;
    int heldNote = -1; // the note of the step before the cursor while its key is down
};

} // namespace morvek
