// Number reading in the "C" locale: the same value on every platform, the one glibc's
// strtod_l reads in the "C" locale.
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#ifndef _WIN32
#include <locale.h>

#include <clocale>
#include <cstdlib>
#endif

namespace zeklor {
namespace {

// NaN compares unequal even to itself, so an expected NaN is met by a NaN of either sign and the
// function returns before the exact comparison.
void expect_same(double value, double expected, const std::string& text) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(value)) << text;
        return;
    }
    EXPECT_EQ(value, expected) << text;
    // Since -0.0 == 0.0 holds, the comparison above would let a lost minus pass; "-0" and
    // "-1e-400" need the sign bit.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
}

TEST(ReadCNumberTest, ReadsEveryFormAsTheCLocaleDoes) {
    const double huge = HUGE_VAL;
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops where the text no longer continues a number: "7,5" gives 7, and in "1e+" the
    // exponent has no digits, so 1 remains. Without a single digit the result is a positive zero,
    // even for "-" and "--1".
    const Case cases[] = {
        {"0", 0.0},
        {"-0", -0.0},
        {"12.5", 12.5},
        {"  \t\n-2.25x", -2.25},
        {"+3", 3.0},
        {"7,5", 7.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {".", 0.0},
        {"-", 0.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1.5e+3", 1500.0},
        {"0.1e-2", 0.001},
        {"0x1A", 26.0},
        {"-0x10", -16.0},
        {"0X1p4", 16.0},
        {"0x.8", 0.5},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"1e400", huge},
        {"-1e400", -huge},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0x1p99999", huge},
        {"0x1p-99999", 0.0},
        {"4.9e-324", 4.9e-324},
        {"inf", huge},
        {"-Infinity", -huge},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"007", 7.0},
        {"12abc", 12.0},
        {"2.675", 2.675},
        {"99999999999999999999.5", 99999999999999999999.5},
    };
    for (const Case& c : cases) expect_same(read_c_number(c.text), c.value, c.text);
    expect_same(read_c_number(std::string(400, '9')), huge, "400 nines");
    expect_same(read_c_number("0." + std::string(400, '0') + "1"), 0.0, "400 zeros");
    // The digits alone are 1e-301 and the exponent lifts them to 0.1, so the 300 zeros must not be
    // taken for an underflow before the exponent is counted in.
    expect_same(read_c_number("0." + std::string(300, '0') + "1e300"), 1e-1, "shifted back");
}

TEST(ReadCNumberTest, DecimalPointIsThePointWhateverTheTextAfterIt) {
    EXPECT_EQ(read_c_number("1.25 kg"), 1.25);
    EXPECT_EQ(read_c_number(std::string_view("3.5", 2)), 3.0);  // the view ends at the point
}

#ifndef _WIN32
// The reference: glibc's strtod in the "C" locale, on texts made of the characters numbers
// are made of.
TEST(ReadCNumberTest, AgreesWithStrtodInTheCLocaleOnGeneratedTexts) {
    // The locale is handed to strtod_l as an argument, so the reference does not depend on the
    // locale the process has set.
    const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(c_locale, static_cast<locale_t>(nullptr));
    const std::string alphabet = "0123456789.eE+-xXpPaAfF \tinfINFnaN";
    // The fixed seed yields the same texts in every run, so a mismatch can be repeated.
    std::mt19937 random(20261218);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const std::size_t length = 1 + random() % 12;
        for (std::size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        expect_same(read_c_number(text), strtod_l(text.c_str(), nullptr, c_locale), text);
        // One mismatch is enough; a systematic one would otherwise be reported for a large part of
        // the 200000 texts.
        if (HasFailure()) break;
    }
    freelocale(c_locale);
}
#endif

}  // namespace
}  // namespace zeklor
