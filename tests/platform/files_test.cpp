// The file system of the platform folder.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

namespace stdfs = std::filesystem;

std::string read_all(FileSystem& fs, FileHandle file) {
    std::string content;
    char buffer[64];
    for (long long n; (n = fs.read(file, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

// The length of a file opened for appending counts what stood there before (the rotation
// needs the whole length), and every write goes to its end.
TEST(FileSystemTest, AppendsAtTheEndAndTellsTheWholeLength) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    test::write_file(dir / "log", std::string(1000, 'x'));
    OwnedFile file(fs, fs.open_append(dir / "log"));
    ASSERT_NE(file.get(), kNoFile);
    FileStatus status{};
    ASSERT_TRUE(fs.status(file.get(), status));
    EXPECT_EQ(status.size, 1000);
    ASSERT_TRUE(write_all(fs, file.get(), "abc"));
    ASSERT_TRUE(fs.status(file.get(), status));
    EXPECT_EQ(status.size, 1003);
    ASSERT_TRUE(fs.truncate(file.get(), 1001));
    ASSERT_TRUE(write_all(fs, file.get(), "z"));
    file.reset();
    EXPECT_EQ(test::read_file(dir / "log"), std::string(1000, 'x') + "az");
}

// A file cut back is written on at its new end, leaving no hole: a new file as one opened
// for appending.
TEST(FileSystemTest, WritesAfterACutFollowTheNewEnd) {
    FileSystem& fs = real_file_system();
    struct Case {
        const char* name;
        bool created;
    };
    const Case cases[] = {{"created", true}, {"appended", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const stdfs::path path = dir / "file";
        if (!c.created) test::write_file(path, "");
        OwnedFile file(fs, c.created ? fs.create_new(path) : fs.open_append(path));
        ASSERT_NE(file.get(), kNoFile);
        ASSERT_TRUE(write_all(fs, file.get(), std::string(70000, 'a') + "bcdef"));
        ASSERT_TRUE(fs.truncate(file.get(), 70001));
        ASSERT_TRUE(write_all(fs, file.get(), "z"));
        FileStatus status{};
        ASSERT_TRUE(fs.status(file.get(), status));
        EXPECT_EQ(status.size, 70002);
        file.reset();
        EXPECT_EQ(test::read_file(path), std::string(70000, 'a') + "bz");
    }
}

TEST(FileSystemTest, OpensAPathWithCharactersOutsideAsciiAndFailsOnAMissingFolder) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    const stdfs::path path = dir.path() / stdfs::path(u8"Pr\u00e4mien\u0153.txt");
    OwnedFile file(fs, fs.create_new(path));
    ASSERT_NE(file.get(), kNoFile);
    ASSERT_TRUE(write_all(fs, file.get(), "data"));
    file.reset();
    OwnedFile again(fs, fs.open_read(path));
    ASSERT_NE(again.get(), kNoFile);
    EXPECT_EQ(read_all(fs, again.get()), "data");
    EXPECT_EQ(fs.open_read(dir / "missing" / "x"), kNoFile);
    EXPECT_EQ(fs.create_new(dir / "missing" / "x"), kNoFile);
}

// A new file is created only where nothing stands yet, and what stands there is untouched.
TEST(FileSystemTest, CreateNewRefusesWhatAlreadyStandsThere) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    test::write_file(dir / "new.tmp", "data");
    EXPECT_EQ(fs.create_new(dir / "new.tmp"), kNoFile);
    EXPECT_EQ(test::read_file(dir / "new.tmp"), "data");
    stdfs::create_directory(dir / "folder");
    EXPECT_EQ(fs.create_new(dir / "folder"), kNoFile);
}

// Only a regular file is opened for reading or appending; a folder is refused at once.
TEST(FileSystemTest, OpensOnlyRegularFiles) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    stdfs::create_directory(dir / "folder");
    EXPECT_EQ(fs.open_read(dir / "folder"), kNoFile);
    EXPECT_EQ(fs.open_append(dir / "folder"), kNoFile);
    FileStatus status{};
    ASSERT_TRUE(fs.path_status(dir / "folder", status));
    EXPECT_EQ(status.kind, FileKind::Directory);
    ASSERT_TRUE(fs.path_status(dir / "missing", status));
    EXPECT_EQ(status.kind, FileKind::Missing);
}

// A rename replaces the file at the new name in one step; the identity goes with the file.
TEST(FileSystemTest, RenameReplacesAndKeepsTheFilesIdentity) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    test::write_file(dir / "old", "old");
    OwnedFile file(fs, fs.create_new(dir / "new"));
    ASSERT_NE(file.get(), kNoFile);
    FileStatus created{}, renamed{};
    ASSERT_TRUE(fs.status(file.get(), created));
    file.reset();
    ASSERT_TRUE(fs.rename(dir / "new", dir / "old"));
    ASSERT_TRUE(fs.path_status(dir / "old", renamed));
    EXPECT_TRUE(renamed.same_file(created));
    EXPECT_FALSE(stdfs::exists(dir / "new"));
    EXPECT_TRUE(fs.sync_directory(dir.path()));
    EXPECT_TRUE(fs.remove(dir / "old"));
    EXPECT_FALSE(fs.remove(dir / "old"));
}

// The lock is held against every other holder (here a second open of the same file, as a
// second process would make), is free again once released, and goes with its file.
TEST(FileLockTest, OneHolderAtATimeAndTheFileGoesWithTheLock) {
    test::TempDir dir;
    const std::string path = (dir / "x.imp.lock").string();
    FileLock first, second;
    ASSERT_EQ(first.lock(path), FileLock::Outcome::Locked);
    EXPECT_TRUE(first.locked());
    EXPECT_TRUE(stdfs::is_regular_file(path));
    EXPECT_EQ(second.lock(path), FileLock::Outcome::Busy);
    EXPECT_FALSE(second.locked());
    first.release();
    EXPECT_FALSE(stdfs::exists(path));
    EXPECT_EQ(second.lock(path), FileLock::Outcome::Locked);
    EXPECT_EQ(first.lock(path), FileLock::Outcome::Busy);
    second.release();

    // A lock file left by a killed run is taken as it is.
    test::write_file(path, "");
    EXPECT_EQ(first.lock(path), FileLock::Outcome::Locked);
    first.release();
}

// A lock that cannot be taken says why; what stands there stays.
TEST(FileLockTest, FailsWithAReasonWhereNoLockFileCanBe) {
    test::TempDir dir;
    FileLock lock;
    EXPECT_EQ(lock.lock((dir / "missing" / "x.lock").string()), FileLock::Outcome::Failed);
    EXPECT_FALSE(lock.reason().empty());
    stdfs::create_directory(dir / "dir.lock");
    EXPECT_EQ(lock.lock((dir / "dir.lock").string()), FileLock::Outcome::Failed);
    EXPECT_EQ(lock.reason(), "ist ein Verzeichnis");
    EXPECT_TRUE(stdfs::is_directory(dir / "dir.lock"));
    EXPECT_FALSE(lock.locked());
}

// The lock of an open file (the log's rotation): one holder at a time, free after unlock.
TEST(FileSystemTest, LocksAnOpenFileAgainstOtherOpenings) {
    FileSystem& fs = real_file_system();
    test::TempDir dir;
    OwnedFile first(fs, fs.open_append(dir / "log"));
    OwnedFile second(fs, fs.open_append(dir / "log"));
    ASSERT_EQ(fs.lock(first.get(), 1), LockOutcome::Locked);
    EXPECT_EQ(fs.lock(second.get(), 2), LockOutcome::Busy);
    fs.unlock(first.get());
    EXPECT_EQ(fs.lock(second.get(), 1), LockOutcome::Locked);
    // A lock never stands in the way of the data: the holder's peer still appends.
    EXPECT_TRUE(write_all(fs, first.get(), "x"));
}

}  // namespace
}  // namespace zeklor
