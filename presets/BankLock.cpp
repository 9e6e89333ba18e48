#include "presets/BankLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvek
{

namespace
{

// The first byte of the lock file is the place in line: a process takes it
// (an open-file-description lock, released with the descriptor like the
// bank's own) before it waits for the bank, and gives it up once it holds
// the bank. A process that has just stored must queue behind one already
// waiting, so a stream of stores from one program never starves another.
// The bank itself stays locked with flock, as every version has locked it.
bool takePlaceInLine(int fd, short type)
{
    struct flock place
    {
    };
    place.l_type = type;
    place.l_whence = SEEK_SET;
    place.l_start = 0;
    place.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &place) == 0;
}

bool takeBank(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Tries `attempt` until it succeeds or the deadline passes, waiting a little
// longer after each miss, up to a bound, so waiting costs little.
template <typename Attempt> bool retryUntil(juce::uint32 deadline, Attempt attempt)
{
    for (int pauseMs = 1;; pauseMs = juce::jmin(pauseMs * 2, 8))
    {
        if (attempt())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep(pauseMs);
    }
}

} // namespace

juce::File BankLock::lockFileFor(const juce::File& bank)
{
    return bank.getSiblingFile(bank.getFileName() + ".lock");
}

BankLock::BankLock(const juce::File& bank, int waitMs)
{
    const juce::File lockFile = lockFileFor(bank);
    const int fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        reason = "The lock file " + lockFile.getFullPathName() + " cannot be opened (" +
                 juce::String(std::strerror(errno)) + "), so the user bank is left as it is.";
        return;
    }
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, waitMs);
    if (retryUntil(deadline, [fd] { return takePlaceInLine(fd, F_WRLCK); }))
    {
        const bool taken = retryUntil(deadline, [fd] { return takeBank(fd); });
        takePlaceInLine(fd, F_UNLCK);
        if (taken)
        {
            descriptor = fd;
            return;
        }
    }
    ::close(fd);
    reason = "Another program kept the user bank " + bank.getFullPathName() + " locked for " +
             juce::String(waitMs / 1000.0, 1) + " s, so the bank file is left as it is. Try again.";
}

bool BankLock::someoneInLine(const juce::File& bank)
{
    const int fd = ::open(lockFileFor(bank).getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = takePlaceInLine(fd, F_WRLCK);
    ::close(fd);
    return !free;
}

BankLock::~BankLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace morvek
