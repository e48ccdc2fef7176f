#include "balance/number_forms.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/numbers.h"

namespace zeklor {

namespace {

// Room for "%0.2f" of the largest double: 309 digits, sign, point, two decimals.
constexpr std::size_t kFixedBufferSize = 400;

std::string pad_left(std::string text, std::size_t width, char pad = ' ') {
    if (text.size() < width) text.insert(0, width - text.size(), pad);
    return text;
}

// Index of the first point or comma among the first ten characters, or npos.
std::size_t first_separator(const std::string& text) {
    std::size_t limit = std::min<std::size_t>(text.size(), 10);
    for (std::size_t i = 0; i < limit; ++i) {
        if (text[i] == '.' || text[i] == ',') return i;
    }
    return std::string::npos;
}

void first_comma_to_point(std::string& text) {
    std::size_t comma = text.find(',');
    if (comma != std::string::npos) text[comma] = '.';
}

// "%.0f" of a value that is never negative here.
std::string print_whole(double value) {
    char buffer[kFixedBufferSize];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace

std::string print_fixed2(double value) {
    // to_chars prints exactly as printf does in the classic locale, rounding to nearest.
    char buffer[kFixedBufferSize];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    return std::string(buffer, end);
}

double read_number(std::string_view text) {
    // The plain decimal forms every value of a balance takes: from_chars reads them as
    // strtod does in the classic locale, without a copy or a locale. Anything else (blanks,
    // a plus sign, hexadecimal, no digits, out of range) goes to strtod itself.
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0 ||
                          text[0] == '-' || text[0] == '.')) {
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool hex =
            text.size() > 1 && (text[1] == 'x' || text[1] == 'X' ||
                                (text.size() > 2 && (text[2] == 'x' || text[2] == 'X')));
        if (error == std::errc() && !hex) return value;
    }
    return read_c_number(text);
}

void fmtSigned(std::string& text) {
    first_comma_to_point(text);
    double x = read_number(text);
    bool negative = x < 0;
    // The magnitude, so that a negative zero ("-0.00" of a value just below zero) reads as
    // the zero it rounds to.
    std::string magnitude = print_fixed2(std::fabs(x));
    char sign = negative ? '-' : '+';
    if (magnitude.size() > kSignedTextWidth - 1 || !std::isfinite(x)) {
        text = sign + std::string(kSignedOverflowDigits);
        return;
    }
    text = sign + pad_left(magnitude, kSignedTextWidth - 1);
}

void fmtComma(std::string& text) {
    std::size_t separator = first_separator(text);
    if (separator == std::string::npos) {
        text += ",00";
        return;
    }
    text[separator] = ',';
}

void fmtHoursMinutes(std::string& text) {
    std::size_t separator = first_separator(text);
    if (separator == std::string::npos) {
        text += ",00";
        return;
    }
    std::string kept = text.substr(0, separator);
    std::string decimals = text.substr(separator + 1, 2);
    if (decimals == kSignedOverflowDigits.substr(kSignedOverflowDigits.size() - 2)) {
        // The overflow text of fmtSigned passes unchanged, with its comma.
        text = kept + "," + decimals;
        return;
    }
    double minutes = read_number("." + decimals) * 60;
    if (minutes == 0) {
        text = kept + ",00";
        return;
    }
    text = kept + "," + pad_left(print_whole(minutes), 2, '0').substr(0, 2);
}

void fmtTrailingSign(std::string& text) {
    std::string copy = text;
    first_comma_to_point(copy);
    double x = read_number(copy);
    bool negative = x < 0;
    std::string result = pad_left(print_fixed2(std::fabs(x)), 6) + (negative ? "-" : " ");
    std::size_t point = result.find('.');
    if (point != std::string::npos) result[point] = ',';
    if (result.size() > kTrailingSignTextLimit) {
        result.erase(0, result.size() - kTrailingSignTextLimit);
    }
    text = result;
}

std::string signed_days_text(double value) {
    std::string text = print_fixed2(value);
    fmtSigned(text);
    fmtComma(text);
    return text;
}

std::string signed_hours_text(std::int64_t minutes) {
    std::string text = print_fixed2(static_cast<double>(minutes) / 60);
    fmtSigned(text);
    fmtHoursMinutes(text);
    return text;
}

std::string trailing_sign_text(double value, bool in_minutes) {
    std::string text;
    if (in_minutes) {
        text = print_fixed2(value / 60);
        fmtHoursMinutes(text);
    } else {
        text = print_fixed2(value);
    }
    fmtTrailingSign(text);
    return text;
}

std::string traffic_light_text(std::int32_t value) {
    std::string text = pad_left(std::to_string(value), kTrafficLightWidth);
    if (text.size() > kTrafficLightWidth) return std::string(kTrafficLightOverflow);
    return text;
}

}  // namespace zeklor
