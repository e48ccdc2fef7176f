// The balance number forms with the whole process in a locale whose decimal separator is a
// comma: numbers are printed and read in their classic forms whatever locale the host or a
// driver gives the process.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "balance/number_forms.h"
#include "support/latin1_locale.h"

namespace zeklor {
namespace {

// Every form the balance file takes, and what the reads make of the texts it meets.
std::vector<std::string> all_forms() {
    std::vector<std::string> out;
    for (double v : {0.0, 3.5, -2.25, 1234.5, 999999.99, 0.005}) {
        out.push_back(print_fixed2(v));
        out.push_back(signed_days_text(v));
        out.push_back(trailing_sign_text(v, false));
        out.push_back(trailing_sign_text(v * 60, true));
    }
    for (std::int64_t minutes : {0, 59, 750, -75}) out.push_back(signed_hours_text(minutes));
    for (const char* text : {"12.5", "  3.25abc", "-0.5", "1e3", "+7.75", "1,5", "0x10"}) {
        out.push_back(print_fixed2(read_number(text)));
        std::string routed = text;
        fmtComma(routed);
        out.push_back(routed);
    }
    return out;
}

TEST(NumberFormsLocaleTest, ACommaLocaleChangesNoNumber) {
    ZEKLOR_IGNORE_LOCALE_ALLOCATIONS;
    test::Latin1Locale latin1;
    if (!latin1.available()) {
        GTEST_SKIP() << "cannot generate " << test::kLatin1Locale
                     << " (localedef, package locales)";
    }
    const std::vector<std::string> classic = all_forms();
    EXPECT_EQ(classic[3 * 4], "1234.50");
    EXPECT_EQ(classic[3 * 4 + 1], "+  1234,50");

    ASSERT_NE(std::setlocale(LC_ALL, test::kLatin1Locale), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::vector<std::string> in_comma_locale = all_forms();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(in_comma_locale, classic);
}

}  // namespace
}  // namespace zeklor
