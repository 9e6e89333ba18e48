/*
 * Tests wholefile::write and wholefile::read against each kind of thing a path can name: new and
 * existing regular files, links that lead to a file, loop or lead nowhere, folders, pipes and
 * devices. A final case uses a disk filled to the last byte. Each test works in its own temporary
 * folder, which the fixture makes and TearDown removes. Outcomes are checked twice: through the
 * returned FileResult (ok, missing, error) and by looking at the file system afterwards with lstat
 * and stat. The full-disk test needs SmallDisk's tmpfs and skips itself where that cannot be
 * mounted.
 */
#include "presets/WholeFile.h"

#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvek;

namespace
{

using Stat = struct stat;

class WholeFileTest : public testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File at(const char* name) const { return folder.getChildFile(name); }

    // Reads back through wholefile::read rather than JUCE's own loader, so a check passes only on
    // content the code under test also accepts. A refused read becomes the visible marker
    // "<unreadable>" so the failed comparison shows why.
    static juce::String text(const juce::File& f)
    {
        juce::MemoryBlock bytes;
        return wholefile::read(f, bytes) ? bytes.toString() : juce::String("<unreadable>");
    }

    // A fresh Uuid in the name keeps test programs running side by side out of each other's
    // folders; the folder exists before any test body runs.
    const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("morvek_wholefile_" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
};

// lstat examines the link itself, not what it leads to; true only when the call succeeds and the
// entry is a symbolic link.
bool isLink(const juce::File& f)
{
    Stat info{};
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

// What each kind of target becomes: a regular file is replaced, a link's
// file is replaced behind the link, a device takes the bytes as a stream;
// a folder, a link that loops or leads nowhere are refused and stay.
TEST_F(WholeFileTest, EachKindOfTargetIsWrittenOrRefusedAndKept)
{
    // The 0600 mode set next is compared after the write, showing that a replaced file keeps its
    // permissions rather than taking new defaults.
    at("old.txt").replaceWithText("old");
    ::chmod(at("old.txt").getFullPathName().toRawUTF8(), 0600);
    at("folder").createDirectory();
    // loop-a and loop-b name each other, so resolving either never ends; dangling names "nowhere",
    // which does not exist in the folder.
    at("real.txt").replaceWithText("real");
    ::symlink(at("real.txt").getFullPathName().toRawUTF8(), at("link.txt").getFullPathName().toRawUTF8());
    ::symlink("loop-b", at("loop-a").getFullPathName().toRawUTF8());
    ::symlink("loop-a", at("loop-b").getFullPathName().toRawUTF8());
    ::symlink("nowhere", at("dangling").getFullPathName().toRawUTF8());

    struct Case
    {
        const char* what;
        juce::File target;
        const char* reason; // empty: written
    } cases[] = {
        {"a new file", at("new.txt"), ""},
        {"a regular file", at("old.txt"), ""},
        {"a link to a file", at("link.txt"), ""},
        {"a device", juce::File("/dev/null"), ""},
        {"a folder", at("folder"), "it is a folder, not a file"},
        {"a link loop", at("loop-a"), "loop"},
        {"a link to nothing", at("dangling"), "a link to a file that does not exist"},
        {"a file in no folder", at("none/x.txt"), "no such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FileResult written = wholefile::write(c.target, juce::String("new"));
        // ok must be true exactly when no reason is expected.
        EXPECT_EQ(written.ok, juce::String(c.reason).isEmpty()) << written.error;
        // Every string contains the empty string, so this check only constrains the refused cases.
        EXPECT_TRUE(written.error.contains(c.reason)) << written.error;
        if (!written)
        {
            EXPECT_TRUE(written.error.contains(c.target.getFullPathName())) << written.error;
        }
    }
    EXPECT_EQ(text(at("new.txt")), "new");
    EXPECT_EQ(text(at("old.txt")), "new");
    Stat info{};
    ::stat(at("old.txt").getFullPathName().toRawUTF8(), &info);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare with
    // 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file keeps its permissions";
    EXPECT_TRUE(isLink(at("link.txt"))) << "the link stays a link";
    EXPECT_EQ(text(at("real.txt")), "new");
    EXPECT_TRUE(at("folder").isDirectory());
    EXPECT_TRUE(isLink(at("dangling")));
    ::stat("/dev/null", &info);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is never replaced";
    // The pattern ".*" matches only hidden names, so a dot-named temporary left behind by any of
    // the writes above fails here.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, ".*").size(), 0) << "no temporary left";
}

// A pipe named as the target takes the whole content once a reader is there.
TEST_F(WholeFileTest, APipeIsWrittenAsAStream)
{
    const juce::File pipe = at("pipe");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // O_NONBLOCK makes this open return at once with no writer present; once a reader exists, a
    // writer can open the pipe.
    const int reader = ::open(pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(wholefile::write(pipe, juce::String("through")));
    char got[16] = {};
    // "through" is 7 bytes, so asking for up to 16 and getting exactly 7 shows nothing else went
    // through; the zeroed buffer supplies the terminator that EXPECT_STREQ needs.
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
}

// Only a regular file is read, and only up to the limit; everything else is
// refused at once (a pipe without a writer, an endless device) with a
// message naming the file.
TEST_F(WholeFileTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    at("small.txt").replaceWithText("12345");
    at("big.txt").replaceWithText(juce::String::repeatedString("x", 100));
    ASSERT_EQ(::mkfifo(at("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    at("folder").createDirectory();
    ::symlink("/dev/zero", at("zero").getFullPathName().toRawUTF8());
    ::symlink("loop-b", at("loop-a").getFullPathName().toRawUTF8());
    ::symlink("loop-a", at("loop-b").getFullPathName().toRawUTF8());

    struct Case
    {
        const char* what;
        juce::File source;
        const char* reason; // empty: read
    } cases[] = {
        {"a small file", at("small.txt"), ""},
        {"a file over the limit", at("big.txt"), "too large"},
        {"a pipe", at("fifo"), "it is a pipe, not a file"},
        {"a device", juce::File("/dev/zero"), "it is a device, not a file"},
        {"a link to a device", at("zero"), "it is a device, not a file"},
        {"a folder", at("folder"), "it is a folder, not a file"},
        {"a link loop", at("loop-a"), "loop"},
        {"nothing", at("missing"), "it does not exist"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock bytes;
        // With a limit of 50, small.txt's 5 bytes fit and big.txt's 100 do not.
        const FileResult read = wholefile::read(c.source, bytes, 50);
        EXPECT_EQ(read.ok, juce::String(c.reason).isEmpty()) << read.error;
        EXPECT_TRUE(read.error.contains(c.reason)) << read.error;
        // missing is set only for the absent path, never for the other refusals.
        EXPECT_EQ(read.missing, c.source == at("missing"));
        if (read)
        {
            EXPECT_EQ(bytes.toString(), "12345");
        }
        else
        {
            // Every refusal opens with "Cannot read" followed by the quoted full path.
            EXPECT_TRUE(read.error.contains("Cannot read \"" + c.source.getFullPathName() + "\""))
                << read.error;
        }
    }
}

// On a full disk the write fails, says so, and leaves the old file whole
// and no temporary beside it.
TEST_F(WholeFileTest, AFullDiskKeepsTheOldFile)
{
    const SmallDisk disk;
    SKIP_WITHOUT(disk);
    const juce::File target = disk.folder.getChildFile("kept.txt");
    // The old content is written before fill(), so it already holds its space on the disk.
    ASSERT_TRUE(wholefile::write(target, juce::String("the old content")));
    disk.fill();

    // 12 bytes repeated 1000 times gives 12000 bytes, far more than anything fill() leaves free.
    const juce::String big = juce::String::repeatedString("new content ", 1000);
    const FileResult written = wholefile::write(target, big);
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.error.contains("the disk is full")) << written.error;
    EXPECT_TRUE(written.error.contains(target.getFullPathName())) << written.error;
    EXPECT_EQ(text(target), "the old content");
    // names() leaves out the filler, so this shows that kept.txt is alone and the failed write
    // left no temporary.
    EXPECT_EQ(disk.names(), juce::StringArray("kept.txt"));

    // The streaming Writer must also report the full disk: write returns false, commit then fails,
    // and the target stays as it was.
    wholefile::Writer stream(target);
    EXPECT_FALSE(stream.write(big.toRawUTF8(), big.getNumBytesAsUTF8()));
    EXPECT_FALSE(stream.commit().ok);
    EXPECT_EQ(text(target), "the old content");
    EXPECT_EQ(disk.names(), juce::StringArray("kept.txt"));
}
