#pragma once

// The one way this system writes and reads the user's files.
//
// Writing: a file appears whole or not at all. The bytes go to a temporary
// file beside the target; every write is checked (a full disk shows as a
// short write, which a buffered stream would hide), then the temporary is
// flushed to the disk and renamed over the target. On any failure the
// temporary is removed and the target, and any backup beside it, stay as
// they were. A device or a pipe named as the target (/dev/null, /dev/stdout)
// is written as a stream, once the whole content is known; a folder or any
// other kind of file is refused, never replaced.
//
// Reading: only a regular file, at most a given number of bytes. A pipe, a
// device, a folder or a link that loops is refused at once, without waiting
// for a writer or reading without end.
//
// Threads: no shared state; any one thread per object.

#include "presets/FileResult.h"

#include <juce_core/juce_core.h>

namespace morvek
{
namespace wholefile
{

// More than any file this system writes (a full bank is some 200 kB).
constexpr size_t defaultMaxBytes = (size_t)4 << 20;

// A stream into a file that replaces its target only on commit(). It can
// seek, as a WAV writer needs to go back to its header.
class Writer : public juce::OutputStream
{
public:
    explicit Writer(const juce::File& target);
    ~Writer() override;

    // Whether writing can go on; failure() says why not.
    bool healthy() const noexcept { return reason.isEmpty(); }

    // Puts the file in place; a failure before or now leaves the target as it
    // was and says why.
    FileResult commit();

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;
    bool write(const void* data, size_t numBytes) override;

private:
    void fail(const juce::String& why);
    void removeTemporary();
    FileResult finishFile();
    FileResult finishStream();

    juce::File target;
    juce::String path;
    juce::String temporaryPath;
    juce::String reason;
    int descriptor = -1;
    bool stream = false;
    bool committed = false;
    juce::int64 position = 0;
    juce::MemoryBlock streamed;

    JUCE_DECLARE_NON_COPYABLE(Writer)
};

// True when `target` is a device or a pipe, which is written as a stream.
bool isStream(const juce::File& target);

FileResult write(const juce::File& target, const void* data, size_t size);
FileResult write(const juce::File& target, const juce::String& text);

// Reads the regular file `source` whole into `bytes`. A file that does not
// exist gives FileResult::absent; anything else not read gives failed.
FileResult read(const juce::File& source, juce::MemoryBlock& bytes, size_t maxBytes = defaultMaxBytes);

} // namespace wholefile
} // namespace morvek
