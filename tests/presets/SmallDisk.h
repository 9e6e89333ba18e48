#pragma once

// A file system of a few pages (a tmpfs mounted in a fresh temporary folder)
// that a test fills to the last byte, so the next write finds the disk full
// as a user's would. Mounting needs root or a mount namespace; where it
// cannot be had, `mounted` is false and `why` says so, and the test skips.

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    explicit SmallDisk(int kilobytes = 64)
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvek_small_disk_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        const juce::String options = "size=" + juce::String(kilobytes) + "k";
        mounted =
            ::mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
        if (!mounted)
            why = "cannot mount a " + juce::String(kilobytes) + " KB tmpfs at " + folder.getFullPathName() +
                  " (" + juce::String(std::strerror(errno)) + "); the full-disk cases need root";
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        folder.deleteRecursively();
    }

    // Takes every byte still free, so the next write on this disk fails.
    void fill() const
    {
        const int fd = ::open(folder.getChildFile("filler").getFullPathName().toRawUTF8(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        char block[4096] = {};
        for (size_t size = sizeof block; size > 0; size /= 2)
            while (::write(fd, block, size) == (ssize_t)size)
            {
            }
        ::close(fd);
    }

    // The names in the folder other than the filler: what a failed write left.
    juce::StringArray names() const
    {
        juce::StringArray found;
        for (const auto& f :
             folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (f.getFileName() != "filler")
                found.add(f.getFileName());
        found.sort(false);
        return found;
    }

    const juce::File folder;
    bool mounted = false;
    juce::String why;
};

#define SKIP_WITHOUT(disk)                                                                                   \
    if (!(disk).mounted)                                                                                     \
    GTEST_SKIP() << (disk).why.toStdString()
