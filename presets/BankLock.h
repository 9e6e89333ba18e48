#pragma once

// An exclusive lock between processes on the user bank, held for the whole
// of a read-modify-write so that two programs storing at the same moment
// never lose each other's slots. It is an advisory lock (flock) on a file
// beside the bank, "<bank>.lock", which the system releases when the holder
// exits, however it exits. Waiting is fair: a program waiting for the bank is
// next in line, ahead of one that has just stored and comes back at once.
// Threads: any one thread per object; the message thread in practice.

#include <juce_core/juce_core.h>

namespace morvek
{

class BankLock
{
public:
    static constexpr int defaultWaitMs = 5000;

    // Waits at most `waitMs` milliseconds for the lock on `bank`.
    explicit BankLock(const juce::File& bank, int waitMs = defaultWaitMs);
    ~BankLock();

    bool held() const noexcept { return descriptor >= 0; }

    // Why the lock is not held, for the user; empty when it is.
    const juce::String& failure() const noexcept { return reason; }

    static juce::File lockFileFor(const juce::File& bank);

    // Whether a program is waiting for `bank` now, next in line; the answer
    // may change at once.
    static bool someoneInLine(const juce::File& bank);

private:
    int descriptor = -1;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE(BankLock)
};

} // namespace morvek
