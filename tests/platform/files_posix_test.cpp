// The Linux forms of the file system where others share a folder: links never followed,
// named pipes never waited on, another user's lock file refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

namespace stdfs = std::filesystem;

// A link where a new file, the log or a lock file is to be is never followed: nothing is
// created or written where it points.
TEST(PosixFileSystemTest, NoOpeningForWritingFollowsALink) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    test::write_file(dir / "kept", "kept");
    stdfs::create_symlink(dir / "kept", dir / "to-kept");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* link : {"to-kept", "dangling"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(fs.create_new(dir / link), kNoFile);
        EXPECT_EQ(fs.open_append(dir / link), kNoFile);
        FileHandle held = kNoFile;
        EXPECT_EQ(fs.take_lock(dir / link, held), LockOutcome::Failed);
    }
    EXPECT_EQ(test::read_file(dir / "kept"), "kept");
    EXPECT_FALSE(stdfs::exists(dir / "nowhere"));
    // A link to a regular file is followed for reading, as a settings file may be one.
    OwnedFile read(fs, fs.open_read(dir / "to-kept"));
    EXPECT_NE(read.get(), kNoFile);
}

// A named pipe is refused at once, for reading and for appending, with no peer at its other
// end; so is a device behind a link.
TEST(PosixFileSystemTest, NamedPipesAndDevicesAreRefusedWithoutWaiting) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    stdfs::create_symlink("/dev/zero", dir / "zero");
    EXPECT_EQ(fs.open_read(dir / "fifo"), kNoFile);
    EXPECT_EQ(fs.open_append(dir / "fifo"), kNoFile);
    EXPECT_EQ(fs.open_read(dir / "zero"), kNoFile);
    FileHandle held = kNoFile;
    EXPECT_EQ(fs.take_lock(dir / "fifo", held), LockOutcome::Failed);
    std::string content, reason;
    EXPECT_FALSE(read_whole_file(fs, dir / "fifo", 100, content, reason));
    EXPECT_EQ(reason, "ist eine benannte Pipe (FIFO)");
    EXPECT_FALSE(read_whole_file(fs, dir / "zero", 100, content, reason));
    EXPECT_EQ(reason, "ist keine gewoehnliche Datei");
    test::write_file(dir / "long", std::string(101, 'x'));
    EXPECT_FALSE(read_whole_file(fs, dir / "long", 100, content, reason));
    EXPECT_EQ(reason, "ist laenger als 100 Bytes");
    EXPECT_TRUE(read_whole_file(fs, dir / "long", 101, content, reason));
    EXPECT_EQ(content.size(), 101u);
}

// A process of another user cannot take the lock of a lock file it may not open: it is
// told so (Failed, with the reason), never left to run unlocked.
TEST(PosixFileSystemTest, AnotherUsersLockFileFailsClosed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    test::TempDir dir;
    stdfs::permissions(dir.path(), stdfs::perms::all);
    const stdfs::path lock = dir / "x.imp.lock";
    test::write_file(lock, "");
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        FileLock taken;
        const FileLock::Outcome outcome = taken.lock(lock.string());
        _exit(outcome == FileLock::Outcome::Failed && taken.reason() == "Permission denied" ? 0
                                                                                            : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the lock was taken, or failed for another reason";
    EXPECT_TRUE(stdfs::exists(lock));
}

}  // namespace
}  // namespace zeklor
