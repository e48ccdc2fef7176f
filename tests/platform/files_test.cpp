// The file operations of the platform folder.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    const std::filesystem::path path = dir.path() / std::filesystem::path(u8"Pr\u00e4mien\u0153.txt");
    std::FILE* file = open_file(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(open_file(dir / "missing" / "x", "rb"), nullptr);
}

}  // namespace
}  // namespace zeklor
