#include "output/interface_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/mnd.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

constexpr std::size_t kWidths[] = {3, 5, 1};
constexpr RecordLayout kLayout{kWidths};

TEST(RecordWriterTest, FieldsArePaddedNeverCutThenXAndCrLf) {
    struct Case {
        std::string_view a, b, c;
        std::string_view line;
    };
    const Case cases[] = {
        {"ab", "12345", "z", "ab 12345zx\r\n"},
        {"", "", "", "         x\r\n"},                // every value empty: blanks only
        {"abcd", "1", "", "abcd1     x\r\n"},  // too long: shifts, as %-3s would
    };
    for (const Case& c : cases) {
        std::string line;
        format_record(kLayout, {c.a, c.b, c.c}, line);
        EXPECT_EQ(line, c.line);
    }
}

TEST(RecordWriterTest, ControlCharactersButTabAreWrittenAsBlanksEveryOtherByteAsItStands) {
    struct Case {
        std::string_view a, b, c;
        std::string line;
    };
    const Case cases[] = {
        {"a\rb", "x\ny", "\x1b", "a bx y   x\r\n"},
        {"\r\n", "12\r\n3", "\x7f", "   12  3 x\r\n"},
        {"a\tb", "M\xfcll", "\t", "a\tbM\xfcll \tx\r\n"},
        {"ab\r\n", "", "", "ab  " + std::string(6, ' ') + "x\r\n"},  // too long: shifts as before
    };
    for (const Case& c : cases) {
        std::string line;
        format_record(kLayout, {c.a, c.b, c.c}, line);
        EXPECT_EQ(line, c.line);
    }
    // Every byte value alone in a field.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool blank = (byte < 0x20 && byte != '\t') || byte == 0x7f;
        std::string line;
        format_record(kLayout, {"", std::string_view(&c, 1), ""}, line);
        EXPECT_EQ(line, "   " + std::string(1, blank ? ' ' : c) + "     x\r\n") << byte;
    }
}

TEST(RecordWriterTest, LayoutsAddUpToTheirRecordLength) {
    EXPECT_EQ(kMndLayout.width_sum(), 129u);
    EXPECT_EQ(kMndLayout.line_length(), 132u);
}

TEST(InterfaceFileTest, NewFileReplacesTheOldOneAndAppendKeepsIt) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    test::write_file(path, "old contents\r\n");
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(path));
    file.write(kLayout, {"a", "b", "c"});
    EXPECT_TRUE(file.close());
    EXPECT_EQ(test::read_file(path), "a  b    cx\r\n");
    ASSERT_TRUE(file.open_append(path));
    file.write(kLayout, {"d", "e", "f"});
    EXPECT_TRUE(file.close());
    EXPECT_EQ(test::read_file(path), "a  b    cx\r\nd  e    fx\r\n");
    EXPECT_FALSE(file.open_new((dir / "missing" / "x.imp").string()));
    EXPECT_FALSE(file.is_open());
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Until it is closed, a new file stands under its temporary name beside the target and the
// target is gone: whatever ends the process on the way leaves no cut or empty target.
TEST(InterfaceFileTest, NewFileTakesItsNameOnlyWhenClosed) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    EXPECT_EQ(temporary_path(path), path + ".tmp");
    test::write_file(path, "old contents\r\n");
    test::write_file(temporary_path(path), "left by a killed run\r\n");
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(path));
    EXPECT_EQ(file.path(), path);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(test::read_file(temporary_path(path)), "");  // the leftover does not carry over
    file.write(kLayout, {"a", "b", "c"});
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(test::read_file(path), "a  b    cx\r\n");
    EXPECT_FALSE(exists(temporary_path(path)));
}

TEST(InterfaceFileTest, DiscardedNewFileLeavesNothing) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    test::write_file(path, "old contents\r\n");
    {
        InterfaceFile file;
        ASSERT_TRUE(file.open_new(path));
        file.write(kLayout, {"a", "b", "c"});
        EXPECT_TRUE(file.discard());
        EXPECT_FALSE(file.is_open());
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(temporary_path(path)));

        ASSERT_TRUE(file.open_new(path));
        file.write(kLayout, {"a", "b", "c"});
    }  // destroyed unfinished: the same
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(temporary_path(path)));
}

// A rename that cannot be done (here: a directory with contents took the target's place
// after the file was opened) fails the close; the temporary file is removed.
TEST(InterfaceFileTest, FailedRenameFailsTheClose) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(path));
    file.write(kLayout, {"a", "b", "c"});
    std::filesystem::create_directory(path);
    test::write_file(dir / "x.imp" / "inside", "");
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.is_open());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_FALSE(exists(temporary_path(path)));
}

// A target that cannot be deleted cannot be replaced: the opening fails and creates nothing.
TEST(InterfaceFileTest, TargetThatCannotBeDeletedCannotBeOpened) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    std::filesystem::create_directory(path);
    test::write_file(dir / "x.imp" / "inside", "");
    InterfaceFile file;
    EXPECT_FALSE(file.open_new(path));
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(exists(temporary_path(path)));
}

}  // namespace
}  // namespace zeklor
