/*
 * Supplies the seeded random draws and the date and number texts that table rows are built from. A
 * Random folds a hash of its stream name into the seed once; after that each draw advances its
 * single 64-bit state, so adding or reordering draws changes the values that follow in that
 * stream. The text functions all end in append_digits, which pads but never cuts, so the date
 * functions check their ranges first and throw std::logic_error.
 */
#include "demo.h"

#include <ctime>
#include <limits>
#include <stdexcept>

namespace zeklor::demo {

namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// FNV-1a of the stream name, so that each stream starts elsewhere.
std::uint64_t stream_hash(std::string_view stream) {
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : stream) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

// Appends `value` in decimal, with leading zeros to `width` digits (more when it needs them).
void append_digits(std::string& text, std::uint64_t value, int width) {
    char digits[20];
    int count = 0;
    // Runs at least once, so 0 gives one digit. The digits come out lowest first and are copied in
    // reverse below.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < width; ++pad) {
        text += '0';
    }
    while (count > 0) {
        text += digits[--count];
    }
}

}  // namespace

Random::Random(std::uint64_t seed, std::string_view stream) : state_(seed) {
    // The stream's hash serves as a throwaway state; only its scrambled output reaches state_.
    std::uint64_t mix = stream_hash(stream);
    state_ ^= splitmix64(mix);
}

std::uint64_t Random::next() {
    return splitmix64(state_);
}

std::uint64_t Random::below(std::uint64_t bound) {
    if (bound == 0) {
        throw std::logic_error("Random::below(0)");
    }
    // Rejection sampling: draws past the last whole multiple of bound are thrown away.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                          std::numeric_limits<std::uint64_t>::max() % bound;
    // For bound 100 the maximum leaves remainder 15, so limit ends in 600 and the 16 values from
    // there up are drawn again. Without that, low remainders would come up slightly more often.
    std::uint64_t value = next();
    while (value >= limit) {
        value = next();
    }
    return value % bound;
}

std::int64_t Random::between(std::int64_t low, std::int64_t high) {
    if (low > high) {
        throw std::logic_error("Random::between with low > high");
    }
    // Unsigned arithmetic, as high - low may not fit a signed value. For -480 to 60 the span is
    // 540 and the offset comes from below(541).
    std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // Over the full 64-bit range span + 1 would wrap to 0, which below() rejects.
    std::uint64_t offset =
        span == std::numeric_limits<std::uint64_t>::max() ? next() : below(span + 1);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

std::chrono::sys_days local_today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        throw std::runtime_error("cannot determine the local date");
    }
    return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                 std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                 std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

std::string iso_date(std::chrono::sys_days day) {
    std::chrono::year_month_day date(day);
    int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) {
        throw std::logic_error("year out of range");
    }
    std::string text;
    // Room for the " HH:MM:SS" that iso_date_time appends.
    text.reserve(19);
    append_digits(text, static_cast<unsigned>(year), 4);
    text += '-';
    append_digits(text, static_cast<unsigned>(date.month()), 2);
    text += '-';
    append_digits(text, static_cast<unsigned>(date.day()), 2);
    return text;
}

std::string iso_date_time(std::chrono::sys_days day, std::chrono::seconds time_of_day) {
    if (time_of_day < std::chrono::seconds(0) || time_of_day >= std::chrono::days(1)) {
        throw std::logic_error("time of day out of range");
    }
    auto seconds = static_cast<std::uint64_t>(time_of_day.count());
    std::string text = iso_date(day);
    text += ' ';
    append_digits(text, seconds / 3600, 2);
    text += ':';
    // 3725 seconds become 01:02:05.
    append_digits(text, seconds / 60 % 60, 2);
    text += ':';
    append_digits(text, seconds % 60, 2);
    return text;
}

std::string zero_padded(std::int64_t number, int width) {
    std::string text;
    if (number < 0) {
        text += '-';
        // The sign takes one place of the width: -7 at width 4 gives "-007".
        --width;
    }
    // The magnitude, also of the lowest value (whose negation would overflow).
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    append_digits(text, magnitude, width);
    return text;
}

}  // namespace zeklor::demo
