// The German number forms of the balance file: a decimal comma, two places after it, and a
// sign that leads the field or trails the digits. Balance accounts are minutes, shown as
// hours and minutes with the minutes in the two places after the comma.
//
// Numbers are printed and read in the classic numeric locale whatever locale the process
// has, so a point is always the decimal separator of the intermediate texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeklor {

inline constexpr std::size_t kSignedTextWidth = 10;
inline constexpr std::size_t kTrailingSignTextLimit = 8;
inline constexpr std::size_t kTrafficLightWidth = 5;

// What a signed text shows for a magnitude that needs more than six digits before the
// comma: its sign, then stars where the digits would stand, so that it keeps its ten
// characters and cannot be taken for a balance.
inline constexpr std::string_view kSignedOverflowDigits = "******.**";
// What the traffic-light field shows for a value of more than five characters.
inline constexpr std::string_view kTrafficLightOverflow = "*****";

// `value` printed with "%0.2f" in the classic locale.
std::string print_fixed2(double value);
// The leading numeric part of `text` as the C library's decimal conversion reads it in the
// classic locale: leading white space skipped, 0 when no number begins the text.
double read_number(std::string_view text);

// The four text routines; each rewrites the text it is given. Their input is a number
// printed with "%0.2f" or the output of another of them.

// The number as a 10-character signed text: sign, then the magnitude right-aligned in nine
// places with a point and two decimals ("+     3.50"); zero gets "+".
void fmtSigned(std::string& text);
// The first point or comma among the first ten characters becomes a comma; without one,
// ",00" is appended.
void fmtComma(std::string& text);
// Decimal hours into hours and minutes: the two decimals after the first point or comma
// (among the first ten characters) become the minutes they stand for ("12.50" -> "12,30").
void fmtHoursMinutes(std::string& text);
// The number with its sign behind the digits ("  1,15-", "  2,50 "), at most 8 characters:
// a longer one keeps its last 8.
void fmtTrailingSign(std::string& text);

// The three output forms.
// Days (or any value as stored): "%0.2f", fmtSigned, fmtComma. 10 characters.
std::string signed_days_text(double value);
// Whole minutes shown as hours: minutes / 60, "%0.2f", fmtSigned, fmtHoursMinutes. 10
// characters.
std::string signed_hours_text(std::int64_t minutes);
// For a value in minutes: value / 60, "%0.2f", fmtHoursMinutes; for any other value:
// "%0.2f"; then fmtTrailingSign. 7 or 8 characters.
std::string trailing_sign_text(double value, bool in_minutes);

// The traffic-light value right-aligned in 5 characters ("%5ld"), or the overflow text.
std::string traffic_light_text(std::int32_t value);

}  // namespace zeklor
