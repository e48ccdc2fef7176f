/*
 * Runs one query for the database's local time and turns its text into a time point, from which
 * other moments and days are computed without asking again. The constructor throws unless the
 * query yields a row. at() formats the stored moment plus an offset, and day() reaches its date
 * through at().
 */
#include "files/idn_bkl_clock.h"

#include <cstdio>
#include <stdexcept>

#include "db/cursor.h"

namespace zeklor::test {

namespace {

constexpr Column kNowColumns[] = {{20}};
constexpr LookupDecl kNowLookup{
    {"SELECT CONVERT(varchar(19), getdate(), 120)", "SELECT datetime('now','localtime')"},
    kNowColumns,
    0};

std::chrono::sys_seconds parse_moment(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // sscanf returns how many numbers it stored, so a bare date such as 2024-03-05 gives 3 and
    // throws.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
        throw std::runtime_error("unexpected moment from the database: " + text);
    }
    using namespace std::chrono;
    sys_days date{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}};
    return date + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

DbClock::DbClock(Session& session) {
    RowRecord row(kNowLookup.columns);
    if (run_lookup(session, kNowLookup, {}, {}, row).step != LookupOutcome::Row) {
        throw std::runtime_error("cannot read the database's current moment");
    }
    now_ = parse_moment(std::string(row.view(0)));
}

std::string DbClock::at(std::chrono::seconds offset) const {
    using namespace std::chrono;
    sys_seconds moment = now_ + offset;
    sys_days day = floor<days>(moment);
    year_month_day ymd{day};
    hh_mm_ss time{moment - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

std::string DbClock::day(int offset) const {
    using namespace std::chrono;
    // At 2024-03-05 07:08:09 an offset of 1 gives midnight of 2024-03-06, which is 16:51:51 after
    // now_; the first ten characters of that moment's text are the date.
    sys_days day = floor<days>(now_) + days{offset};
    return at(duration_cast<seconds>(day - now_)).substr(0, 10);
}

std::string yyyymmdd(std::string_view iso) {
    return std::string(iso.substr(0, 4)) + std::string(iso.substr(5, 2)) +
           std::string(iso.substr(8, 2));
}

}  // namespace zeklor::test
