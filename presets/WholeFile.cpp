/*
 * Writes user files by streaming bytes into a hidden temporary file beside the resolved target,
 * then on commit syncing it, closing it and renaming it over the target. Devices and pipes are
 * instead gathered in memory and written to once, at commit. A Writer keeps only its first failure
 * in `reason`, refuses further writes once it has one, and removes the temporary when it fails at
 * commit or is destroyed uncommitted. Reading opens without blocking, checks the opened
 * descriptor's kind and size, then reads with a byte cap in case the file grows meanwhile. Every
 * failure becomes a FileResult sentence naming the path and the reason.
 */
#include "presets/WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvek
{
namespace wholefile
{

namespace
{

using Stat = struct stat;

juce::String quoted(const juce::String& path)
{
    return "\"" + path + "\"";
}

// Running out of quota is reported as a full disk too; any other error uses the C library's
// message in lower case, so that it reads well inside the caller's sentence.
juce::String reasonOf(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return "the disk is full";
    if (error == ELOOP)
        return "it is a link that leads round in a loop";
    return juce::String(std::strerror(error)).toLowerCase();
}

juce::String kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    return "it is not a regular file";
}

// Loops until every byte is taken, since write and pwrite may take fewer bytes than asked, and
// retries after a signal interruption. A non-negative offset writes with pwrite at that place and
// moves it on, so a seek back through Writer lands on the right byte; -1 writes at the
// descriptor's own position. On failure `error` holds the errno, and the bytes before it may
// already be written.
bool writeAll(int descriptor, const char* data, size_t size, juce::int64 offset, int& error)
{
    while (size > 0)
    {
        const ssize_t n =
            offset >= 0 ? ::pwrite(descriptor, data, size, (off_t)offset) : ::write(descriptor, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that takes nothing without an error is a full disk too.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= (size_t)n;
        offset = offset >= 0 ? offset + n : offset;
    }
    return true;
}

// The file a name leads to: itself, or what its links end at. Empty, with
// `error` set, when a link loops or leads nowhere.
std::string resolved(const std::string& path, int& error)
{
    Stat info{};
    // Only a link is resolved; a plain name, or one lstat cannot see, is returned as given, so the
    // later stat or mkostemp reports its own error.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr)
    {
        error = errno;
        return {};
    }
    return real;
}

// Reads what `in` holds, expected to be `expected` bytes, refusing more than
// `maxBytes`: a file may grow while it is read. The reason alone on failure.
FileResult readBounded(int in, size_t expected, size_t maxBytes, juce::MemoryBlock& bytes)
{
    // The one byte beyond the expected size lets growth show: a 100-byte file gets a 101-byte
    // buffer, which only a file that grew can fill.
    juce::MemoryBlock read(juce::jmin(expected, maxBytes) + 1);
    size_t got = 0;
    for (;;)
    {
        if (got == read.getSize())
        {
            // The buffer never exceeds maxBytes + 1, so filling it at that size proves the file is
            // over the limit; before that, each resize doubles it, for example from 101 to 202.
            if (got > maxBytes)
                return FileResult::failed("it is too large to be a morvek one file");
            read.setSize(juce::jmin(got * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(in, static_cast<char*>(read.getData()) + got, read.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileResult::failed(reasonOf(errno));
        // End of file; the block is then cut down to the bytes actually read.
        if (n == 0)
            break;
        got += (size_t)n;
    }
    read.setSize(got);
    bytes = std::move(read);
    return FileResult::done();
}

} // namespace

Writer::Writer(const juce::File& file) : target(file), path(file.getFullPathName())
{
    int error = 0;
    // Links are followed so that the rename replaces the file they lead to, instead of turning the
    // link itself into a regular file.
    const std::string real = resolved(path.toStdString(), error);
    if (real.empty())
    {
        fail(error == ENOENT ? juce::String("it is a link to a file that does not exist") : reasonOf(error));
        return;
    }
    Stat info{};
    const bool exists = ::stat(real.c_str(), &info) == 0;
    // Devices and pipes cannot be renamed over, so their bytes are buffered and written straight
    // to them at commit.
    if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode)))
    {
        stream = true;
        return;
    }
    if (exists && !S_ISREG(info.st_mode))
    {
        fail(kindOf(info.st_mode));
        return;
    }

    // Beside the target, so that the rename stays within one file system.
    const size_t slash = real.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : real.substr(0, slash);
    const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
    // The temporary name is a dot, the target's name and six Xs, which mkostemp replaces in place
    // with a unique suffix; that is why a writable copy is made.
    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0)
    {
        fail(reasonOf(errno));
        return;
    }
    // Recorded so that a failed commit or the destructor can unlink the temporary. The replacement
    // then takes the existing file's permission bits, or 0644 for a new file, and the target
    // becomes the resolved path.
    temporaryPath = juce::String::fromUTF8(buffer.data());
    ::fchmod(descriptor, exists ? (info.st_mode & 07777) : 0644);
    target = juce::File(juce::String::fromUTF8(real.c_str()));
}

Writer::~Writer()
{
    // After a commit the temporary has already been renamed or removed, so only an abandoned
    // writer cleans up here.
    if (!committed)
        removeTemporary();
}

void Writer::fail(const juce::String& why)
{
    // The first failure is the one reported; from here on healthy() is false, which stops write
    // and makes commit fail.
    if (reason.isEmpty())
        reason = "Cannot write " + quoted(path) + ": " + why + ". Nothing there was changed.";
}

void Writer::removeTemporary()
{
    if (descriptor >= 0)
        ::close(descriptor);
    // Reset so that a second call neither closes a descriptor number that may have been reused nor
    // unlinks again.
    descriptor = -1;
    if (temporaryPath.isNotEmpty())
        ::unlink(temporaryPath.toRawUTF8());
    temporaryPath.clear();
}

bool Writer::setPosition(juce::int64 newPosition)
{
    // Only the position is stored; the next write applies it, through pwrite for a file or as an
    // offset into the buffer for a stream.
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

bool Writer::write(const void* data, size_t numBytes)
{
    if (committed || !healthy())
        return false;
    if (stream)
    {
        // Writing at a sought position overwrites in place, and writing past the end first grows
        // the buffer with zeros, as a file would.
        const size_t end = (size_t)position + numBytes;
        if (end > streamed.getSize())
            streamed.setSize(end, true);
        streamed.copyFrom(data, (size_t)position, numBytes);
    }
    else if (int error = 0; !writeAll(descriptor, static_cast<const char*>(data), numBytes, position, error))
    {
        fail(reasonOf(error));
        return false;
    }
    position += (juce::int64)numBytes;
    return true;
}

FileResult Writer::finishFile()
{
    // The data must be on the disk before the name points at it, or a crash
    // right after the rename could leave an empty file under the old name.
    if (::fsync(descriptor) != 0)
        fail(reasonOf(errno));
    else if (const int closed = ::close(descriptor); (descriptor = -1, closed != 0))
        fail(reasonOf(errno));
    else if (::rename(temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail(reasonOf(errno));
    // The rename is the only step that changes the target, so a failure in any of the three steps
    // leaves the target as it was, and the temporary is removed.
    if (!healthy())
    {
        removeTemporary();
        return FileResult::failed(reason);
    }
    // The temporary's name now belongs to the target, so it must not be unlinked afterwards.
    temporaryPath.clear();
    // The rename itself lives in the folder.
    if (const int folder = ::open(target.getParentDirectory().getFullPathName().toRawUTF8(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return FileResult::done();
}

FileResult Writer::finishStream()
{
    // Opened without O_CREAT, because the constructor found it to exist as a device or pipe;
    // O_NOCTTY keeps a terminal device from becoming the process's controlling terminal.
    const int out = ::open(path.toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    int error = 0;
    if (out < 0)
        error = errno;
    else
    {
        // Offset -1 makes writeAll use plain write, since a pipe cannot seek.
        writeAll(out, static_cast<const char*>(streamed.getData()), streamed.getSize(), -1, error);
        ::close(out);
    }
    if (error != 0)
    {
        fail(reasonOf(error));
        return FileResult::failed(reason);
    }
    return FileResult::done();
}

FileResult Writer::commit()
{
    if (committed)
        return FileResult::done();
    // Marked before finishing, so any later write is refused and cleanup is left to this call
    // rather than to the destructor.
    committed = true;
    if (!healthy())
    {
        removeTemporary();
        return FileResult::failed(reason);
    }
    return stream ? finishStream() : finishFile();
}

bool isStream(const juce::File& target)
{
    Stat info{};
    // Follows links, like the constructor's test, so a name that gives true here is written as a
    // stream.
    return ::stat(target.getFullPathName().toRawUTF8(), &info) == 0 &&
           (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode));
}

FileResult write(const juce::File& target, const void* data, size_t size)
{
    // A failed write is recorded in the writer, so the result of commit alone carries the outcome.
    Writer writer(target);
    writer.write(data, size);
    return writer.commit();
}

FileResult write(const juce::File& target, const juce::String& text)
{
    // The string's UTF-8 bytes, without a terminating zero.
    return write(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

FileResult read(const juce::File& source, juce::MemoryBlock& bytes, size_t maxBytes)
{
    const juce::String path = source.getFullPathName();
    const auto refused = [&path](const juce::String& why)
    { return FileResult::failed("Cannot read " + quoted(path) + ": " + why + "."); };

    // Not blocking: opening a pipe would otherwise wait for a writer.
    const int in = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // A missing file is reported as absent, so callers can tell it apart from a failure.
    if (in < 0)
        return errno == ENOENT ? FileResult::absent("Cannot read " + quoted(path) + ": it does not exist.")
                               : refused(reasonOf(errno));
    Stat info{};
    FileResult result;
    // The kind and size are checked on the opened descriptor, so they describe the very file that
    // is then read, even if the name is replaced meanwhile.
    if (::fstat(in, &info) != 0)
        result = refused(reasonOf(errno));
    else if (!S_ISREG(info.st_mode))
        result = refused(kindOf(info.st_mode));
    else if ((size_t)info.st_size > maxBytes)
        result = refused("it is too large to be a morvek one file");
    else
    {
        // st_size is only a first guess; readBounded enforces maxBytes again while it reads.
        result = readBounded(in, (size_t)info.st_size, maxBytes, bytes);
        if (!result)
            result = refused(result.error);
    }
    ::close(in);
    return result;
}

} // namespace wholefile
} // namespace morvek
