// Helpers of the tests of the master-data files: the shape of a query's texts, the
// database's today read from the database itself (so the cases hold whatever day and on
// whatever server they run), the text forms of a day, and the first day of the fifteen-month
// window of the status files by its rule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/cursor.h"

namespace zeklor::test {

inline std::chrono::sys_days database_today(Session& session) {
    static constexpr Column kColumns[] = {{11}};
    static constexpr LookupDecl kToday{
        {"SELECT CONVERT(varchar(10), current_timestamp, 120)", "SELECT date('now','localtime')"},
        kColumns,
        0};
    RowRecord row(kToday.columns);
    int y = 0;
    unsigned m = 0, d = 0;
    if (run_lookup(session, kToday, {}, {}, row).step != LookupOutcome::Row ||
        std::sscanf(row.text(0), "%d-%u-%u", &y, &m, &d) != 3) {
        throw std::runtime_error("cannot read the database's today");
    }
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}};
}

// `format` is given the year, month and day in this order.
inline std::string day_text(std::chrono::sys_days day, const char* format) {
    std::chrono::year_month_day ymd{day};
    char text[40];
    std::snprintf(text, sizeof text, format, static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}
inline std::string iso(std::chrono::sys_days day) {
    return day_text(day, "%04d-%02u-%02u");
}
inline std::string compact(std::chrono::sys_days day) {
    return day_text(day, "%04d%02u%02u");
}
inline std::string german(std::chrono::sys_days day) {
    std::chrono::year_month_day ymd{day};
    char text[40];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
    return text;
}

// The day of the window start from `today`: fifteen months back with the day number kept
// but stopped at the target month's last day, then back by the day number less one.
inline std::chrono::sys_days window_start_day(std::chrono::sys_days today) {
    using namespace std::chrono;
    year_month_day ymd{today};
    year_month target = year_month{ymd.year(), ymd.month()} - months{15};
    day last_day = year_month_day_last{target / last}.day();
    day kept = ymd.day() < last_day ? ymd.day() : last_day;
    return sys_days{target / kept} - days{static_cast<unsigned>(ymd.day()) - 1};
}

}  // namespace zeklor::test
