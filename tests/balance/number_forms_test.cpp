/*
 * Pins down the exact texts of the balance numbers and the values read back from texts. Tables of
 * inputs and results cover the finished forms, the fmt routines that rewrite a string in place,
 * and read_number, which is also compared with strtod. The cases gather where a fixed-width form
 * can go wrong: at rounding ties, at zero and its sign, and where a value outgrows its places.
 */
#include "balance/number_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace zeklor {
namespace {

// Every signed text has exactly ten characters, however large its value.
void expect_signed_width(const std::string& text) {
    EXPECT_EQ(text.size(), kSignedTextWidth);
}

TEST(NumberFormsTest, SignedDaysText) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Ten characters are a sign, six digits, a comma and two decimals, so 999999,99 is the largest
    // value shown. Beyond it asterisks fill the places and only the sign is kept, so the width
    // holds for infinity and NaN too.
    const Case cases[] = {
        {12.5, "+    12,50"},
        {-2.5, "-     2,50"},
        {0, "+     0,00"},
        {0.004, "+     0,00"},   // rounds to zero, still signed
        {-0.004, "+     0,00"},  // a negative zero is the zero it rounds to
        {0.005, "+     0,01"},
        {999999.99, "+999999,99"},
        {999999.995, "+999999,99"},  // its double lies below the tie
        {999999.996, "+******,**"},  // rounds up to seven digits
        {1'000'000, "+******,**"},
        {-12'345'678.9, "-******,**"},
        {1e300, "+******,**"},
        {std::numeric_limits<double>::infinity(), "+******,**"},
        {-std::numeric_limits<double>::infinity(), "-******,**"},
        {std::numeric_limits<double>::quiet_NaN(), "+******,**"},
    };
    for (const Case& c : cases) {
        // Names the value for failures inside expect_signed_width as well, which reports only the
        // length.
        SCOPED_TRACE(c.value);
        std::string text = signed_days_text(c.value);
        EXPECT_EQ(text, c.text);
        expect_signed_width(text);
    }
}

TEST(NumberFormsTest, SignedHoursTextFromMinutes) {
    struct Case {
        std::int64_t minutes;
        std::string_view text;
    };
    // The two places after the comma are minutes, not hundredths: 750 = 12 * 60 + 30 gives 12,30.
    // The limit is 999999 * 60 + 59 = 59,999,999 minutes. The last case lies outside 32 bits, so
    // the minutes must not be narrowed on the way.
    const Case cases[] = {
        {0, "+     0,00"},
        {-1, "-     0,01"},
        {1, "+     0,01"},
        {59, "+     0,59"},
        {60, "+     1,00"},
        {750, "+    12,30"},
        {-75, "-     1,15"},
        {90, "+     1,30"},
        {29, "+     0,29"},
        {31, "+     0,31"},
        {-61, "-     1,01"},
        {59'999'999, "+999999,59"},  // the largest that fits
        {60'000'000, "+******,**"},
        {std::int64_t{std::numeric_limits<std::int32_t>::min()} * 2, "-******,**"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        std::string text = signed_hours_text(c.minutes);
        EXPECT_EQ(text, c.text);
        expect_signed_width(text);
    }
}

TEST(NumberFormsTest, WholeMinutesComeOutAsTheirRemainder) {
    // Each minute from -3 to +3 hours is compared with plain integer division. With two decimals
    // of an hour 29 minutes are only 0.48, or 28.8 minutes, and still have to come out as 29.
    for (std::int64_t minutes = -3 * 60; minutes <= 3 * 60; ++minutes) {
        std::string text = signed_hours_text(minutes);
        std::int64_t magnitude = minutes < 0 ? -minutes : minutes;
        std::string expected = std::to_string(magnitude / 60) + "," +
                               (magnitude % 60 < 10 ? "0" : "") + std::to_string(magnitude % 60);
        // Nine characters are left behind the sign, and the number stands at their right end.
        EXPECT_EQ(text.substr(1), std::string(9 - expected.size(), ' ') + expected) << minutes;
        EXPECT_EQ(text[0], minutes < 0 ? '-' : '+') << minutes;
    }
}

TEST(NumberFormsTest, TrailingSignText) {
    struct Case {
        double value;
        bool in_minutes;
        std::string_view text;
    };
    // The sign stands last, with a blank for zero and above. A text longer than eight characters
    // loses its front and gets no asterisks: 59,999,999 minutes are 999999,59 and leave 9999,59.
    const Case cases[] = {
        {750, true, " 12,30 "},        {-75, true, "  1,15-"},
        {-1, true, "  0,01-"},         {2.5, false, "  2,50 "},
        {0, false, "  0,00 "},         {0, true, "  0,00 "},
        {-0.004, false, "  0,00 "},    {1234.5, false, "1234,50 "},
        {12345.5, false, "2345,50 "},  // the leading digit falls to the 8-character limit
        {-12345.5, false, "2345,50-"}, {59'999'999, true, "9999,59 "},
        {1e300, false, "0160,00 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(trailing_sign_text(c.value, c.in_minutes), c.text);
    }
}

TEST(NumberFormsTest, RoutinesOnTheirOwn) {
    struct Case {
        void (*routine)(std::string&);
        std::string_view input, output;
    };
    // fmtHoursMinutes turns hundredths of an hour into minutes: .50 gives 30, .75 gives 45 and
    // .02, being 1.2 minutes, gives 01. It finds the separator only within the first ten
    // characters; in 1234567890.5 the point is the eleventh, so ",00" is appended.
    const Case cases[] = {
        {fmtSigned, "0.00", "+     0.00"},
        {fmtSigned, "3,5", "+     3.50"},  // a comma is read as the decimal point
        {fmtSigned, "-12.50", "-    12.50"},
        {fmtComma, "+    12.50", "+    12,50"},
        {fmtComma, "+        12", "+        12,00"},  // no separator in the first ten
        {fmtHoursMinutes, "+    12.50", "+    12,30"},
        {fmtHoursMinutes, "-     0.02", "-     0,01"},
        {fmtHoursMinutes, "12,75", "12,45"},
        {fmtHoursMinutes, "1.00", "1,00"},
        {fmtHoursMinutes, "1234567890.5", "1234567890.5,00"},
        {fmtTrailingSign, "12,30", " 12,30 "},
        {fmtTrailingSign, "-1.15", "  1,15-"},
    };
    for (const Case& c : cases) {
        // The routines change their argument in place, so each case works on a copy.
        std::string text(c.input);
        c.routine(text);
        EXPECT_EQ(text, c.output) << c.input;
    }
}

TEST(NumberFormsTest, TrafficLightText) {
    struct Case {
        std::int32_t value;
        std::string_view text;
    };
    // The sign counts among the five places: -9999 just fits, while -10000 needs six and becomes
    // asterisks. The smallest 32-bit value has no positive counterpart in its type, which matters
    // to any code that negates before printing.
    for (Case c : {Case{-1, "   -1"}, Case{2, "    2"}, Case{0, "    0"}, Case{99999, "99999"},
                   Case{-9999, "-9999"}, Case{100000, "*****"}, Case{-10000, "*****"},
                   Case{std::numeric_limits<std::int32_t>::min(), "*****"}}) {
        EXPECT_EQ(traffic_light_text(c.value), c.text) << c.value;
    }
}

TEST(NumberFormsTest, ReadNumberTakesTheLeadingNumber) {
    struct Case {
        std::string_view text;
        double value;
    };
    // Reading stops at the first character that cannot belong to the number, so the comma in 7,5
    // ends it; a text without a number gives 0.
    for (Case c : {Case{"12.5", 12.5}, Case{"  -2.25x", -2.25}, Case{"1.0e+20", 1e20},
                   Case{"abc", 0}, Case{"", 0}, Case{"7,5", 7}}) {
        EXPECT_EQ(read_number(c.text), c.value) << c.text;
    }
}

// Whichever way a text is read, the value is the one the C library reads from it.
TEST(NumberFormsTest, ReadNumberAgreesWithTheCLibrary) {
    // Besides plain numbers these are the texts on which readers differ: a leading plus,
    // hexadecimal, an exponent without digits, the names inf and nan, and values out of range.
    // strtod makes 1e400 infinite and 1e-400 zero.
    const std::string texts[] = {
        "0",
        "-0",
        "0.005",
        "-0.125",
        "2.675",
        "1234567.891",
        "99999999999999999999.5",
        "0.1e-2",
        "1e",
        "-.5",
        ".",
        "-",
        "+3",
        "0x1A",
        "-0x10",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "inf",
        "-nan",
        "12abc",
        "007",
        "1.5e+3",
        std::string(400, '9'),
    };
    for (const std::string& text : texts) {
        // strtod takes the decimal separator from the process locale, so the comparison relies on
        // the "C" locale a program starts in.
        double expected = std::strtod(text.c_str(), nullptr);
        double value = read_number(text);
        // NaN is unequal even to itself, so it needs a check of its own.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
        } else {
            EXPECT_EQ(value, expected) << text;
            // -0 and 0 compare equal; only the sign bit shows that "-0" kept its minus.
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        }
    }
}

}  // namespace
}  // namespace zeklor
