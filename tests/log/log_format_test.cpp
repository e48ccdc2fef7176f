#include "log/log_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "log/run_log.h"
#include "util/text.h"

namespace zeklor {
namespace {

// Lets a test give its values as a braced list. The default capacity of 512 leaves room for 511
// characters.
std::string format(const char* text, std::vector<LogArg> args, std::size_t capacity = 512) {
    return format_log_text(capacity, text, args);
}

TEST(PrintableTest, ControlCharactersAsEscapesEveryOtherByteAsItStands) {
    struct Case {
        std::string_view value;
        std::string shown;
    };
    // Bytes below 0x20 and 0x7F become \x and two upper-case hex digits; bytes from 0x80 up stay,
    // so umlauts in a one-byte character set remain readable. The value with a zero byte needs its
    // length given, as the literal would otherwise end at "a".
    const Case cases[] = {
        {"Lager\r\nZweite Zeile", "Lager\\x0D\\x0AZweite Zeile"},
        {"a\rb", "a\\x0Db"},
        {"a\nb", "a\\x0Ab"},
        {"a\tb", "a\\x09b"},
        {"\x1b[2J", "\\x1B[2J"},
        {"\x7f", "\\x7F"},
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"M\xfcller \x80\xff", "M\xfcller \x80\xff"},
        {"C:\\daten\\x0D.imp", "C:\\daten\\x0D.imp"},  // a backslash is no control character
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.value), c.shown);
}

TEST(LogFormatTest, TheFormatTextStaysAsItIsAndNumbersAreFormattedAsPrintfWould) {
    char expected[128];
    // snprintf supplies the expected text, so widths, zero padding and the hex form of -1 are held
    // to the C library's own result.
    std::snprintf(expected, sizeof expected,
                  "RC: %ld Versuch-Nr.: %ld, %5d|%-5d|%05d|%x|%zu|%.3f|%%", -1L, 3L, 42, 42, 42, -1,
                  std::size_t{199}, 1.5);
    EXPECT_EQ(format("RC: %ld Versuch-Nr.: %ld, %5d|%-5d|%05d|%x|%zu|%.3f|%%",
                     {-1L, 3L, 42, 42, 42, -1, std::size_t{199}, 1.5}),
              expected);
    // The message's own control characters are its own: kept.
    EXPECT_EQ(format("Praemiendaten\n", {}), "Praemiendaten\n");
    EXPECT_EQ(format("%s|%-6s|%.2s|%4s|%c", {"abc", "ab", "abc", "ab", 'Z'}),
              "abc|ab    |ab|  ab|Z");
}

TEST(LogFormatTest, EveryTextValueIsShownAsPrintableShowsIt) {
    // After its line end this value goes on like a log line with a time stamp. Escaped, it stays
    // part of the line it was logged in.
    const std::string badge =
        "4711\r\n2026-03-02 09:30:00 Die Schnittstellendatei vom Dateityp "
        "'IDN' wurde erstellt!";
    const std::string_view view = "K\t1";
    EXPECT_EQ(format("Importdatei: %s fuellen  Ausweisnummer: %s", {"/out\n", badge.c_str()}),
              "Importdatei: /out\\x0A fuellen  Ausweisnummer: 4711\\x0D\\x0A2026-03-02 09:30:00 "
              "Die Schnittstellendatei vom Dateityp 'IDN' wurde erstellt!");
    // The values come as std::string, string_view, char and literal, since each of these types
    // must be escaped. The first six characters of badge are 4711 and its CR LF.
    EXPECT_EQ(format("'%s' '%s' '%c' '%s'", {badge.substr(0, 6), view, '\r', "M\xfcller"}),
              "'4711\\x0D\\x0A' 'K\\x091' '\\x0D' 'M\xfcller'");
}

TEST(LogFormatTest, ValuesAreReadByTheirOwnTypeAndMissingOnesLeaveTheConversion) {
    struct Case {
        const char* format;
        std::vector<LogArg> args;
        std::string text;
    };
    // Read as a short, 70000 would come out as 4464; the value's own type keeps it whole. The last
    // case goes the other way: a short of -1 gives ffff, where printf would widen it to ffffffff.
    const Case cases[] = {
        {"%s", {42}, "42"},                   // a number where a text was meant
        {"%d", {"abc"}, "abc"},               // a text where a number was meant
        {"%lld %hd", {7, 70000}, "7 70000"},  // the length modifier does not misread
        {"%s and %s", {"x"}, "x and %s"},     // one value short
        {"%s", {"a", "b"}, "a"},              // one value too many
        {"%*d|%-*s|", {4, 7, 3, "ab"}, "   7|ab |"},
        {"%*d|%.*s|", {-3, 7, -1, "abc"}, "7  |abc|"},  // as printf takes negative ones
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"100%", {}, "100%"},
        {"%u %x", {-1, static_cast<short>(-1)}, "4294967295 ffff"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.format, c.args), c.text) << c.format;
}

// A field wider than any line, by its digits or by "*", shows what a field of 4,096 shows,
// without the C library building it whole (a number's field of 2,000,000,000 characters
// would take as many bytes).
TEST(LogFormatTest, FieldsWiderThanALineAreShownAsTheWidestKept) {
    struct Case {
        const char* format;
        std::vector<LogArg> args;
        const char* same_as;
        std::vector<LogArg> same_args;
    };
    const Case cases[] = {
        {"%2000000000d|", {7}, "%4096d|", {7}},
        {"%-2000000000d|", {7}, "%-4096d|", {7}},
        {"%.2000000000f", {1.0 / 3}, "%.4096f", {1.0 / 3}},
        {"%.99999999999999999999d", {-5}, "%.4096d", {-5}},
        {"%*d", {2000000000, 7}, "%4096d", {7}},
        {"%.*e", {2000000000, 2.5}, "%.4096e", {2.5}},
        {"%-*s|", {-2000000000, "ab"}, "%-4096s|", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string text = format(c.format, c.args);
        EXPECT_EQ(text, format(c.same_as, c.same_args));
        EXPECT_EQ(text.size(), 511u);
    }
    EXPECT_EQ(format("%.3000s|", {"abc"}), "abc|");  // a precision that takes the whole text
}

TEST(LogFormatTest, CutToTheCapacityLessOne) {
    EXPECT_EQ(format("%s%s", {std::string(300, 'c'), std::string(300, 'c')}),
              std::string(511, 'c'));
    // Escaping comes before the cut: the text grows to "abc \x0D\x0A", and its first 7 characters
    // end in the middle of an escape.
    EXPECT_EQ(format("abc %s", {"\r\n"}, 8), "abc \\x0");
}

}  // namespace
}  // namespace zeklor
