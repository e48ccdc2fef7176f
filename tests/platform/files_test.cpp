// The file operations of the platform folder.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

// ftell of a stream opened for appending counts, in Microsoft's C library, only what was
// written since the opening; the log rotation needs the whole length.
TEST(FileLengthTest, CountsWhatWasThereBeforeAnAppendingStreamOpened) {
    test::TempDir dir;
    test::write_file(dir / "log", std::string(1000, 'x'));
    std::FILE* file = open_file(dir / "log", "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_length(file), 1000);
    ASSERT_EQ(std::fwrite("abc", 1, 3, file), 3u);
    EXPECT_EQ(file_length(file), 1003);
    std::fclose(file);
}

TEST(OpenFileTest, OpensAPathWithCharactersOutsideAsciiAndFailsOnAMissingFolder) {
    test::TempDir dir;
    const std::filesystem::path path =
        dir.path() / std::filesystem::path(u8"Pr\u00e4mien\u0153.txt");
    std::FILE* file = open_file(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(open_file(dir / "missing" / "x", "rb"), nullptr);
}

// The lock is held against every other holder (here a second open of the same file, as a
// second process would make), is free again once released, and goes with its file.
TEST(FileLockTest, OneHolderAtATimeAndTheFileGoesWithTheLock) {
    test::TempDir dir;
    const std::string path = (dir / "x.imp.lock").string();
    FileLock first, second;
    ASSERT_EQ(first.lock(path), FileLock::Outcome::Locked);
    EXPECT_TRUE(first.locked());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(second.lock(path), FileLock::Outcome::Busy);
    EXPECT_FALSE(second.locked());
    first.release();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(second.lock(path), FileLock::Outcome::Locked);
    EXPECT_EQ(first.lock(path), FileLock::Outcome::Busy);
    second.release();

    // A lock file left by a killed run is taken as it is.
    test::write_file(path, "");
    EXPECT_EQ(first.lock(path), FileLock::Outcome::Locked);
    first.release();

    EXPECT_EQ(first.lock((dir / "missing" / "x.lock").string()), FileLock::Outcome::Unavailable);
    std::filesystem::create_directory(dir / "dir.lock");
    EXPECT_EQ(first.lock((dir / "dir.lock").string()), FileLock::Outcome::Unavailable);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dir.lock"));
}

// A new file is created only where nothing stands yet.
TEST(CreateNewFileTest, RefusesWhatAlreadyStandsThere) {
    test::TempDir dir;
    std::FILE* file = create_new_file(dir / "new.tmp");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("data", file), 0);
    std::fclose(file);
    EXPECT_EQ(create_new_file(dir / "new.tmp"), nullptr);
    EXPECT_EQ(test::read_file(dir / "new.tmp"), "data");
}

}  // namespace
}  // namespace zeklor
