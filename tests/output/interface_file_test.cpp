#include "output/interface_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/mnd.h"
#include "platform/system.h"
#include "support/faulty_file_system.h"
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
        {"", "", "", "         x\r\n"},        // every value empty: blanks only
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

bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Until it is closed, a new file stands under its temporary name beside the target and the
// target stays as it was: whatever ends the process on the way leaves the last good file.
TEST(InterfaceFileTest, NewFileTakesItsNameOnlyWhenClosed) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    EXPECT_EQ(temporary_path(path), path + "." + std::to_string(process_id()) + ".tmp");
    test::write_file(path, "old contents\r\n");
    // Left by a killed run whose process number this one has now.
    test::write_file(temporary_path(path), "left by a killed run\r\n");
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(path));
    EXPECT_EQ(file.path(), path);
    EXPECT_EQ(test::read_file(path), "old contents\r\n");
    EXPECT_EQ(test::read_file(temporary_path(path)), "");  // the leftover does not carry over
    file.write(kLayout, {"a", "b", "c"});
    EXPECT_EQ(test::read_file(path), "old contents\r\n");
    EXPECT_TRUE(file.close());
    EXPECT_EQ(test::read_file(path), "a  b    cx\r\n");
    EXPECT_FALSE(exists(temporary_path(path)));
    EXPECT_FALSE(file.open_new((dir / "missing" / "x.imp").string()));
    EXPECT_FALSE(file.is_open());
}

TEST(InterfaceFileTest, DiscardedNewFileLeavesTheOldOne) {
    test::TempDir dir;
    std::string path = (dir / "x.imp").string();
    test::write_file(path, "old contents\r\n");
    {
        InterfaceFile file;
        ASSERT_TRUE(file.open_new(path));
        file.write(kLayout, {"a", "b", "c"});
        EXPECT_TRUE(file.discard());
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(test::read_file(path), "old contents\r\n");
        EXPECT_FALSE(exists(temporary_path(path)));

        ASSERT_TRUE(file.open_new(path));
        file.write(kLayout, {"a", "b", "c"});
    }  // destroyed unfinished: the same
    EXPECT_EQ(test::read_file(path), "old contents\r\n");
    EXPECT_FALSE(exists(temporary_path(path)));
}

// A file set aside stays open and unfinished; taken up again, it goes on where it stopped.
TEST(InterfaceFileTest, ParkedFileIsTakenUpAgain) {
    test::TempDir dir;
    const std::string path = (dir / "x.imp").string();
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(path));
    file.write(kLayout, {"a", "b", "c"});
    PendingFile pending;
    ASSERT_TRUE(file.park(pending));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(test::read_file(temporary_path(path)), "a  b    cx\r\n");
    file.resume(std::move(pending));
    file.write(kLayout, {"d", "e", "f"});
    ASSERT_TRUE(file.close());
    EXPECT_EQ(test::read_file(path), "a  b    cx\r\nd  e    fx\r\n");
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

// A directory, even an empty one, is never deleted to make room for a file.
TEST(InterfaceFileTest, EmptyDirectoryIsNoFileToReplace) {
    test::TempDir dir;
    FileSystem& fs = real_file_system();
    const std::string empty_dir = (dir / "empty.imp").string();
    std::filesystem::create_directory(empty_dir);
    EXPECT_FALSE(remove_file(fs, empty_dir));
    EXPECT_TRUE(std::filesystem::is_directory(empty_dir));
    EXPECT_STREQ(odd_file_kind(fs, empty_dir), "ein Verzeichnis");
    EXPECT_EQ(odd_file_kind(fs, (dir / "missing.imp").string()), nullptr);
}

// Every failing step of writing a new file fails it with the system's reason; the target
// keeps its last good contents and no temporary file stays. The faults are placed at their
// call: the first write, the second (a record in the next piece), a short write, the flush
// to the disk, the close, the rename, and the creation itself.
TEST(InterfaceFileTest, FailingStepsKeepTheLastGoodFile) {
    struct Case {
        test::FileOp op;
        int nth;
        int error;
        bool opens;
    };
    const Case cases[] = {
        {test::FileOp::Write, 1, ENOSPC, true},
        {test::FileOp::Write, 2, EIO, true},
        {test::FileOp::Write, 1, test::FaultyFileSystem::kShortWrite, true},
        {test::FileOp::Sync, 1, EIO, true},
        {test::FileOp::Close, 1, EIO, true},
        {test::FileOp::Rename, 1, EACCES, true},
        {test::FileOp::Create, 1, EACCES, false},
    };
    // Enough records for three pieces of writing.
    const std::string value(100, 'v');
    for (const Case& c : cases) {
        SCOPED_TRACE(test::file_op_name(c.op) + " " + std::to_string(c.nth));
        test::TempDir dir;
        const std::string path = (dir / "x.imp").string();
        test::write_file(path, "old contents\r\n");
        test::FaultyFileSystem fs;
        fs.fail(c.op, c.nth, c.error);
        InterfaceFile file(fs);
        ASSERT_EQ(file.open_new(path), c.opens);
        if (c.opens) {
            for (int i = 0; i < 2000; ++i) file.write(kLayout, {"a", "b", value});
            EXPECT_FALSE(file.close());
        }
        EXPECT_FALSE(file.failure().empty());
        EXPECT_EQ(test::read_file(path), "old contents\r\n");
        EXPECT_FALSE(exists(temporary_path(path)));
        EXPECT_EQ(fs.open_files(), 0u);
    }
}

// A record of 111 bytes whose value names its number: 591 of them fill a piece of writing.
std::string numbered_line(int n) {
    std::string line;
    const std::string value = std::to_string(n) + std::string(100 - std::to_string(n).size(), '.');
    format_record(kLayout, {"a", "b", value}, line);
    return line;
}

// A rewind takes back the records since its mark, in the buffer or written out already, and
// the records after it follow what stood at the mark: the file holds the records before the
// mark and those after the rewind, nothing else. Cutting the buffer needs no file call.
TEST(InterfaceFileTest, RewindTakesBackTheRecordsSinceTheMark) {
    struct Case {
        const char* name;
        int before;  // records before the mark
        int taken;   // records written after it, then taken back
        int after;   // records written after the rewind
        int truncates;
    };
    const Case cases[] = {
        {"within the buffer", 5, 3, 2, 0},
        {"after a piece was written out", 500, 300, 10, 1},
        {"in the buffer after pieces were written out", 1300, 10, 5, 0},
        {"right after a piece was written out", 591, 3, 2, 0},
        {"to a piece boundary from beyond the next", 591, 700, 600, 1},
        {"to the very start", 0, 1000, 3, 1},
        {"to the start, nothing after", 0, 5, 0, 0},
        {"nothing taken", 10, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = (dir / "x.imp").string();
        test::FaultyFileSystem fs;
        InterfaceFile file(fs);
        ASSERT_TRUE(file.open_new(path));
        std::vector<std::string> recorded;
        file.record_lines(&recorded);
        std::string expected;
        std::vector<std::string> expected_lines;
        int n = 0;
        for (; n < c.before; ++n) {
            file.write_line(numbered_line(n));
            expected += numbered_line(n);
            expected_lines.push_back(numbered_line(n));
        }
        const FileMark mark = file.mark();
        EXPECT_EQ(mark.records, static_cast<std::size_t>(c.before));
        EXPECT_EQ(mark.bytes, static_cast<long long>(expected.size()));
        for (int i = 0; i < c.taken; ++i) file.write_line(numbered_line(n++));
        ASSERT_TRUE(file.rewind(mark));
        EXPECT_EQ(file.records(), static_cast<std::size_t>(c.before));
        EXPECT_EQ(file.mark().bytes, mark.bytes);
        for (int i = 0; i < c.after; ++i, ++n) {
            file.write_line(numbered_line(n));
            expected += numbered_line(n);
            expected_lines.push_back(numbered_line(n));
        }
        file.record_lines(nullptr);
        EXPECT_EQ(file.records(), static_cast<std::size_t>(c.before + c.after));
        ASSERT_TRUE(file.close());
        EXPECT_EQ(fs.calls(test::FileOp::Truncate), c.truncates);
        EXPECT_EQ(test::read_file(path), expected);
        EXPECT_EQ(recorded, expected_lines);
    }
}

// A rewind that cannot cut the file fails it as a failed write does, and so does one after
// a failed write: the close fails with the system's reason, the target keeps its last good
// contents and no temporary file stays.
TEST(InterfaceFileTest, RewindThatCannotCutFailsTheFile) {
    struct Case {
        test::FileOp op;
        int error;
    };
    const Case cases[] = {
        {test::FileOp::Truncate, EIO},
        {test::FileOp::Write, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::file_op_name(c.op));
        test::TempDir dir;
        const std::string path = (dir / "x.imp").string();
        test::write_file(path, "old contents\r\n");
        test::FaultyFileSystem fs;
        fs.fail(c.op, 1, c.error);
        InterfaceFile file(fs);
        ASSERT_TRUE(file.open_new(path));
        for (int n = 0; n < 10; ++n) file.write_line(numbered_line(n));
        const FileMark mark = file.mark();
        for (int n = 10; n < 1000; ++n) file.write_line(numbered_line(n));
        EXPECT_FALSE(file.rewind(mark));
        EXPECT_EQ(file.failure(), std::strerror(c.error));
        file.write_line(numbered_line(10));
        EXPECT_FALSE(file.close());
        EXPECT_EQ(test::read_file(path), "old contents\r\n");
        EXPECT_FALSE(exists(temporary_path(path)));
        EXPECT_EQ(fs.open_files(), 0u);
    }
}

// A symbolic link at the target's place is replaced by the new file; the file it pointed to
// stays as it was.
TEST(InterfaceFileTest, LinkAtTheTargetIsReplacedItself) {
    test::TempDir dir;
    const std::string pointed_to = (dir / "kept.imp").string();
    test::write_file(pointed_to, "kept\r\n");
    const std::string link = (dir / "link.imp").string();
    std::error_code error;
    std::filesystem::create_symlink(pointed_to, link, error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_EQ(odd_file_kind(real_file_system(), link), nullptr);
    InterfaceFile file;
    ASSERT_TRUE(file.open_new(link));
    file.write(kLayout, {"a", "b", "c"});
    ASSERT_TRUE(file.close());
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::read_file(link), "a  b    cx\r\n");
    EXPECT_EQ(test::read_file(pointed_to), "kept\r\n");
}

// The leftovers of dead runs beside a target go (any process number, and the plain ".tmp"
// of earlier versions); files of other targets and names that only look alike stay.
TEST(InterfaceFileTest, LeftoverTemporariesOfTheTargetAreRemoved) {
    test::TempDir dir;
    const std::string path = (dir / "mdt.imp").string();
    const char* leftovers[] = {"mdt.imp.tmp", "mdt.imp.4711.tmp", "mdt.imp.1.tmp"};
    const char* kept[] = {"mdt.imp",         "mdt.imp.lock",      "mst.imp.4711.tmp",
                          "mdt.imp.x1.tmp",  "mdt.imp..tmp",      "xmdt.imp.4711.tmp",
                          "mdt.imp.4711.tm", "mdt.imp.12.tmp.imp"};
    for (const char* name : leftovers) test::write_file(dir / name, "cut");
    for (const char* name : kept) test::write_file(dir / name, "kept");
    std::filesystem::create_directory(dir / "mdt.imp.99.tmp");  // no file: not ours to delete
    remove_leftover_temporaries(real_file_system(), path);
    for (const char* name : leftovers) EXPECT_FALSE(exists((dir / name).string())) << name;
    for (const char* name : kept) EXPECT_TRUE(exists((dir / name).string())) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "mdt.imp.99.tmp"));
}

}  // namespace
}  // namespace zeklor
