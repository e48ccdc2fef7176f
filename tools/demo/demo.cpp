#include "demo.h"

#include <cstdio>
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

}  // namespace

Random::Random(std::uint64_t seed, std::string_view stream) : state_(seed) {
    std::uint64_t mix = stream_hash(stream);
    state_ ^= splitmix64(mix);
}

std::uint64_t Random::next() { return splitmix64(state_); }

std::uint64_t Random::below(std::uint64_t bound) {
    if (bound == 0) {
        throw std::logic_error("Random::below(0)");
    }
    // Rejection sampling: draws past the last whole multiple of bound are thrown away.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                          std::numeric_limits<std::uint64_t>::max() % bound;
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
    std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    std::uint64_t offset = span == std::numeric_limits<std::uint64_t>::max() ? next()
                                                                             : below(span + 1);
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
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string iso_date_time(std::chrono::sys_days day, std::chrono::seconds time_of_day) {
    if (time_of_day < std::chrono::seconds(0) || time_of_day >= std::chrono::days(1)) {
        throw std::logic_error("time of day out of range");
    }
    std::chrono::hh_mm_ss time(time_of_day);
    char text[16];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return iso_date(day) + text;
}

std::string zero_padded(std::int64_t number, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(number));
    return text;
}

}  // namespace zeklor::demo
