/*
 * Checks the settings reader from the bottom up: separator search and substring, the two line
 * parsers, the splitting of a stream into lines, the pairing of lines into entries, and last the
 * lookup that decrypts a value. The lower tests work on text in memory, through string buffers
 * where a stream is needed; the lookup tests write a file into a temporary directory and read it
 * by path. The tables trace each case, so a failure names its input. Literals with an embedded NUL
 * carry the s suffix, without which the text would end at that byte.
 */
#include "settings/ini_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "settings/cipher.h"
#include "settings/ini_entry.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

using namespace std::string_literals;

// Asking for more separators than the text has gives the last one: "a;b;c" has them at 1 and 3,
// and n = 3 still answers 3. Only n = 0 or a text without any separator gives -1.
TEST(IniTextTest, FindNthChar) {
    const struct {
        std::string_view text;
        int n;
        int position;
    } cases[] = {
        {"a;b;c", 1, 1}, {"a;b;c", 2, 3}, {"a;b;c", 3, 3}, {"a;b;c", 0, -1},
        {"abc", 1, -1},  {"", 1, -1},     {";", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
        EXPECT_EQ(FindNthChar(c.text, ';', c.n), c.position);
    }
}

// A length of 0 means "to the end", while a negative one gives nothing. A negative start is moved
// to 0 without shortening the length, so -3 with length 2 is "ab"; a start at or past the end
// gives empty text.
TEST(IniTextTest, SubStr) {
    const struct {
        int start;
        int length;
        std::string_view result;
    } cases[] = {
        {0, 0, "abcdef"}, {2, 0, "cdef"}, {2, 3, "cde"}, {4, 10, "ef"},
        {6, 0, ""},       {9, 2, ""},     {-3, 2, "ab"}, {1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.length));
        EXPECT_EQ(SubStr("abcdef", c.start, c.length), c.result);
    }
}

// Both separators are required: "1;DATABASE" gives an empty group, not the rest of the line. A
// group is cut to 200 characters, and a NUL inside it counts as an ordinary character.
TEST(IniLineTest, GroupIsBetweenFirstAndSecondSeparator) {
    const struct {
        std::string line;
        std::string group;
    } cases[] = {
        {"1;DATABASE;x", "DATABASE"},
        {"1;DATABASE", ""},
        {"DATABASE", ""},
        {";;", ""},
        {"a;b;c;d", "b"},
        {"x;" + std::string(250, 'g') + ";", std::string(200, 'g')},
        {"x;G\0H;"s, "G\0H"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_group_line(c.line), c.group);
    }
}

// The number is read from leading blanks, a sign and digits up to the first other character: "+5x"
// is 5, "- 5" and "LOGIN" are 0, and values beyond the range of int stop at its ends. The value is
// all that follows the second separator, so it may hold separators itself ("a;b"). With fewer than
// two separators the number still counts, but key and value are both empty, even for "7;LOGIN".
TEST(IniLineTest, ValueLineIsNumberKeyValue) {
    const struct {
        std::string line;
        int number;
        std::string key;
        std::string value;
    } cases[] = {
        {"7;LOGIN;0123456789ABCDEF", 7, "LOGIN", "0123456789ABCDEF"},
        {"1;K;a;b", 1, "K", "a;b"},
        {"1;;", 1, "", ""},
        {"7;LOGIN", 7, "", ""},
        {"7", 7, "", ""},
        {"", 0, "", ""},
        {"LOGIN;K;v", 0, "K", "v"},
        {" \t-12;K;v", -12, "K", "v"},
        {"+5x;K;v", 5, "K", "v"},
        {"- 5;K;v", 0, "K", "v"},
        {"2147483647;K;v", INT_MAX, "K", "v"},
        {"-2147483648;K;v", INT_MIN, "K", "v"},
        {"2147483648;K;v", INT_MAX, "K", "v"},
        {"-99999999999999999999;K;v", INT_MIN, "K", "v"},
        {"1;" + std::string(300, 'k') + ";v", 1, std::string(200, 'k'), "v"},
        {"1;K;" + std::string(300, 'v'), 1, "K", std::string(200, 'v')},
        {"1;K\0Y;\0v"s, 1, "K\0Y"s, "\0v"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const IniEntry entry = parse_value_line(c.line);
        EXPECT_EQ(entry.number, c.number);
        EXPECT_EQ(entry.key, c.key);
        EXPECT_EQ(entry.value, c.value);
        // A value line carries no group; in a whole entry it comes from the line before.
        EXPECT_EQ(entry.group, "");
    }
}

// One string serves all calls, so text left over from a longer line before would show up in the
// result.
std::vector<std::string> lines_of(const std::string& text, std::size_t limit) {
    std::stringbuf in(text);
    std::vector<std::string> lines;
    std::string line;
    while (read_settings_line(in, limit, line)) lines.push_back(line);
    return lines;
}

// The limit counts a CR like any other character, and what exceeds it is skipped up to the LF.
// With limit 5, "abcd\r\n" gives "abcd", but "abcd\rxyz\n" gives "abcd\r", because that CR does
// not end the line. Just one CR is taken off, also at the end of the input, hence "\r\r\n" leaves
// "\r". The byte 0xFF must not be mistaken for the end of the input.
TEST(IniLineTest, LinesEndAtLfWithOptionalCrAndAreCut) {
    using Lines = std::vector<std::string>;
    const struct {
        std::string text;
        std::size_t limit;
        Lines lines;
    } cases[] = {
        {"", 9, {}},
        {"\n", 9, {""}},
        {"ab\ncd\n", 9, {"ab", "cd"}},
        {"ab\r\ncd\r\n", 9, {"ab", "cd"}},
        {"ab\r\ncd", 9, {"ab", "cd"}},
        {"ab\ncd\r", 9, {"ab", "cd"}},
        {"a\rb\n\r\r\n", 9, {"a\rb", "\r"}},
        {"abcdefgh\nxy\n", 5, {"abcde", "xy"}},
        {"abcde\r\nxy", 5, {"abcde", "xy"}},
        {"abcd\r\nxy", 5, {"abcd", "xy"}},
        {"abcd\rxyz\n", 5, {"abcd\r"}},
        {"a\0b\xFF\n"s, 9, {"a\0b\xFF"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lines_of(c.text, c.limit), c.lines);
    }
}

// The same entry object is filled again and again, so each read has to replace every field.
std::vector<IniEntry> entries_of(const std::string& text) {
    std::stringbuf in(text);
    std::vector<IniEntry> entries;
    IniEntry entry;
    while (read_ini_entry(in, entry)) entries.push_back(entry);
    return entries;
}

// Five lines make two pairs; the fifth stands where a group line belongs and has no partner. LF
// and CR LF may be mixed within one text.
TEST(IniEntryTest, EntriesArePairsOfLinesAndALeftOverLineIsNone) {
    const auto entries = entries_of("x;A;\n1;KA;VA\nx;B;\r\n2;KB;VB\r\n3;KC;VC\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].group, "A");
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].key, "KA");
    EXPECT_EQ(entries[0].value, "VA");
    EXPECT_EQ(entries[1].group, "B");
    EXPECT_EQ(entries[1].number, 2);
    EXPECT_EQ(entries[1].key, "KB");
    EXPECT_EQ(entries[1].value, "VB");
}

// The rest of a cut line has to be dropped. Read as a line of its own, it would pair with the
// wrong neighbour and every later entry would be off by one line.
TEST(IniEntryTest, OverLongLinesAreCutWithoutShiftingThePairs) {
    const std::string long_group_line = "x;" + std::string(300, 'g') + ";\n";
    // Two cuts apply here: the line limit of 398 leaves 394 of the 600 characters after "1;K;",
    // and the field limit then leaves 200.
    const std::string long_value_line = "1;K;" + std::string(600, 'v') + "\n";
    const auto entries = entries_of(long_group_line + long_value_line + "x;B;\n2;KB;VB\n");
    ASSERT_EQ(entries.size(), 2u);
    // The cut group line lost its second separator.
    EXPECT_EQ(entries[0].group, "");
    EXPECT_EQ(entries[0].key, "K");
    EXPECT_EQ(entries[0].value, std::string(200, 'v'));
    EXPECT_EQ(entries[1].group, "B");
    EXPECT_EQ(entries[1].key, "KB");
}

TEST(IniEntryTest, LineLimitsAre198And398Characters) {
    // Both lines fill their limits exactly: 2 + 195 + 1 = 198 characters for the group line, 2 +
    // 200 + 1 + 195 = 398 for the value line.
    const std::string group_line = "x;" + std::string(kGroupLineLimit - 3, 'g') + ";";
    const std::string value_line =
        "1;" + std::string(kIniFieldLimit, 'k') + ";" + std::string(kValueLineLimit - 203, 'v');
    const std::string group_line_199 = "x;" + std::string(kGroupLineLimit - 2, 'g') + ";";
    // The X is character 399 of its line, so it must vanish together with the CR after it and not
    // appear in the value.
    const auto entries = entries_of(group_line + "\r\n" + value_line + "X\r\n" + group_line_199 +
                                    "\n" + value_line + "\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].group, std::string(kGroupLineLimit - 3, 'g'));
    EXPECT_EQ(entries[0].key, std::string(kIniFieldLimit, 'k'));
    EXPECT_EQ(entries[0].value, std::string(kValueLineLimit - 203, 'v'));
    EXPECT_EQ(entries[1].group, "") << "199 characters lose the second separator";
    EXPECT_EQ(entries[1].value, std::string(kValueLineLimit - 203, 'v'));
}

// Values stored under the deployment's key, computed with an independent Blowfish.
constexpr const char* kKey = "Kq7#vT2";
// Hex digits of whole 8-byte Blowfish blocks: one block for the six characters the tests expect
// from this value, two blocks each for the 9 and 11 characters of the next two.
constexpr const char* kZeklor = "FB58E2384E5FED79";
constexpr const char* kDsn = "BCA54830AC506DD5F8E875DD8A833B9C";
constexpr const char* kPass = "CC256B9FAC7AED151A7D65DD1FB985E9";

// GoogleTest builds a new fixture object for each test, so a settings file is shared only by the
// lookups within one test.
class ReadIniValueTest : public ::testing::Test {
  protected:
    std::string write_settings(std::string_view text) const {
        test::write_file(path(), text);
        return path();
    }
    std::string path() const { return (dir / "Settings.Ini").string(); }

    test::TempDir dir;
};

TEST_F(ReadIniValueTest, ValueOfTheEntryIsDecryptedInLfAndCrLfFiles) {
    for (const char* line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_end == std::string("\n") ? "LF" : "CRLF");
        // The text ends without a line end, so the last value line is closed by the end of the
        // file alone.
        const std::string text = "0;DATABASE;\n1;DSN;"s + kDsn + "\n0;LOGIN;\n7;LOGIN;" + kZeklor;
        std::string file;
        for (char c : text) file += c == '\n' ? std::string(line_end) : std::string(1, c);
        write_settings(file);
        EXPECT_EQ(ReadIniValue("LOGIN", "LOGIN", 7, path(), kKey), "zeklor");
        EXPECT_EQ(ReadIniValue("DATABASE", "DSN", 1, path(), kKey), "DSN=lager");
    }
}

// Group, key and number are alternatives, and the order in the file decides, not how well an entry
// fits: PASS/USER/1 gives the first entry, which matches by its number only. "-" and -1 stand for
// criteria that no entry here meets.
TEST_F(ReadIniValueTest, AnyOneCriterionMatchesAndTheFirstMatchWins) {
    write_settings("x;DATABASE;\n1;DSN;"s + kDsn + "\nx;LOGIN;\n2;USER;" + kZeklor +
                   "\nx;PASS;\n3;PASS;" + kPass + "\nx;PASS;\n4;PASS;" + kZeklor + "\n");
    const struct {
        std::string_view group;
        std::string_view key;
        int number;
        std::string_view plain;
    } cases[] = {
        {"LOGIN", "-", -1, "zeklor"},     {"-", "USER", -1, "zeklor"},
        {"-", "-", 2, "zeklor"},          {"-", "-", 4, "zeklor"},
        {"PASS", "-", -1, "s3cr3t pass"}, {"-", "PASS", -1, "s3cr3t pass"},
        {"PASS", "USER", 1, "DSN=lager"}, {"-", "-", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + std::string(c.key) + "/" +
                     std::to_string(c.number));
        EXPECT_EQ(ReadIniValue(c.group, c.key, c.number, path(), kKey), c.plain);
    }
}

// Empty text and 0 are compared like other criteria, they do not mean "ignore". The line without
// separators has the group "", and "PASS" in the number field reads as 0.
TEST_F(ReadIniValueTest, EntryWithEmptyGroupOrNumberZeroAnswersSuchLookups) {
    write_settings("no group\n5;FIRST;"s + kZeklor + "\nx;PASS;\nPASS;PASS;" + kPass + "\n");
    EXPECT_EQ(ReadIniValue("", "PASS", 3, path(), kKey), "zeklor");
    EXPECT_EQ(ReadIniValue("-", "-", 0, path(), kKey), "s3cr3t pass");
}

TEST_F(ReadIniValueTest, LeftOverLastLineIsNoEntry) {
    // Taken as a value line, the left-over line would answer PASS.
    write_settings("x;LOGIN;\n2;USER;"s + kZeklor + "\n3;PASS;" + kPass + "\n");
    EXPECT_EQ(ReadIniValue("-", "PASS", 3, path(), kKey), "");
    EXPECT_EQ(ReadIniValue("-", "USER", -1, path(), kKey), "zeklor");
}

// The result is the same empty text for an empty value, no match and an unreadable file, so a
// caller cannot tell these apart.
TEST_F(ReadIniValueTest, NothingToReadGivesEmptyText) {
    write_settings("x;PASS;\n3;PASS;\nx;LOGIN;\n2;USER;"s + kZeklor + "\n");
    EXPECT_EQ(ReadIniValue("PASS", "-", -1, path(), kKey), "") << "empty value";
    EXPECT_EQ(ReadIniValue("-", "ABSENT", -1, path(), kKey), "") << "absent key";
    EXPECT_EQ(ReadIniValue("LOGIN", "-", -1, (dir / "missing.ini").string(), kKey), "")
        << "missing file";
    // On POSIX systems a directory can often be opened for reading, so the failure may come only
    // with the first read, unlike that of a missing file.
    EXPECT_EQ(ReadIniValue("LOGIN", "-", -1, dir.path().string(), kKey), "") << "directory";
    write_settings("");
    // An entry made from empty lines would meet all three criteria; the empty file must therefore
    // yield no entry at all.
    EXPECT_EQ(ReadIniValue("", "", 0, path(), kKey), "") << "empty file";
}

TEST_F(ReadIniValueTest, BinaryBytesAreReadSafely) {
    std::string noise;
    // The counter is an int because a char could not reach 256. LF is replaced by NUL to keep the
    // noise on one line; at 256 and 512 bytes both noise lines exceed their limits, and the LOGIN
    // pair is found only if the cuts keep the pairs aligned.
    for (int i = 0; i < 256; ++i) noise += static_cast<char>(i == '\n' ? 0 : i);
    write_settings(noise + "\n" + noise + noise + "\nx;LOGIN;\n2;USER;" + kZeklor + "\n");
    EXPECT_EQ(ReadIniValue("LOGIN", "-", -1, path(), kKey), "zeklor");
}

}  // namespace
}  // namespace zeklor
