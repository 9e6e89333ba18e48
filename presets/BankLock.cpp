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

constexpr int retryMs = 10;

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
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep(retryMs);
    }
    ::close(fd);
    reason = "Another program kept the user bank " + bank.getFullPathName() + " locked for " +
             juce::String(waitMs / 1000.0, 1) + " s, so the bank file is left as it is. Try again.";
}

BankLock::~BankLock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace morvek
