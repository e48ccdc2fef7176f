#include "platform/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace zeklor {

namespace {

// White space in the "C" locale.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c, bool hex) {
    if (c >= '0' && c <= '9') return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Whether a number that from_chars found out of range is too large (rather than too
// small): the position of its first significant digit plus its exponent is positive.
// Only numbers hundreds of orders of magnitude away from 1 are out of range, so a rough
// position does.
bool too_large(std::string_view number, bool hex) {
    std::size_t i = 0;
    long position = 0;
    bool significant = false;
    for (; i < number.size() && is_digit(number[i], hex); ++i) {
        if (number[i] != '0') significant = true;
        if (significant) ++position;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i], hex); ++i) {
            if (significant) continue;
            if (number[i] != '0') {
                significant = true;
            } else {
                --position;
            }
        }
    }
    long exponent = 0;
    const char mark = hex ? 'p' : 'e';
    if (i + 1 < number.size() && (number[i] == mark || number[i] == mark - 'a' + 'A')) {
        ++i;
        const bool negative = number[i] == '-';
        if (number[i] == '-' || number[i] == '+') ++i;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
            if (exponent < 1'000'000) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // A hexadecimal digit is four binary places.
    if (hex) position *= 4;
    return position + exponent > 0;
}

}  // namespace

double read_c_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view number = text.substr(i);
    // from_chars takes a minus sign of its own: a second sign is no number.
    if (number.empty() || number[0] == '+' || number[0] == '-') return 0;

    bool hex = false;
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X') &&
        (is_digit(number[2], true) ||
         (number[2] == '.' && number.size() > 3 && is_digit(number[3], true)))) {
        hex = true;
        number.remove_prefix(2);
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), value,
                        hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0;
    if (error == std::errc::result_out_of_range) {
        value = too_large(number, hex) ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace zeklor
