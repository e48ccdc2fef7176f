#include "files/mst_window.h"

namespace zeklor {

namespace {

std::string replace_all(std::string_view pattern, std::string_view name, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, name.size()) == name) {
            out.append(value);
            i += name.size();
        } else {
            out.push_back(pattern[i++]);
        }
    }
    return out;
}

}  // namespace

std::string sql_server_window_start(std::string_view moment) {
    return replace_all("dateadd(d, -day({now})+1, dateadd(m, -15, {now}))", "{now}", moment);
}

// SQLite's '-15 months' does not stop at a month's end (31 May less 15 months gives
// 3 March), so the day is clamped by hand: go back to the first of the current month,
// which every month has, step back the fifteen months, then move by min(D, L) - D days,
// D being the current day number and L the number of days of the target month. Whenever
// D fits the target month that is no move at all.
std::string sqlite_window_start(std::string_view moment) {
    constexpr std::string_view kPattern =
        "datetime({now}, (1 - CAST(strftime('%d', {now}) AS INTEGER)) || ' days', '-15 months', "
        "(min(CAST(strftime('%d', {now}) AS INTEGER), "
        "CAST(strftime('%d', {now}, 'start of month', '-14 months', '-1 day') AS INTEGER)) "
        "- CAST(strftime('%d', {now}) AS INTEGER)) || ' days')";
    return replace_all(kPattern, "{now}", moment);
}

}  // namespace zeklor
