// The terminal tables of the system schema for the tests of the terminal plan files, and
// dates relative to the database's own today.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "db/session.h"
#include "support/suite_db.h"

namespace zeklor::test {

// Rows of the six tables the plan queries read; create() writes all of them.
struct PlanTables {
    std::vector<Row> readers;      // ZLSTRM, ZLSLES, ZLSZKO, ZLSTFR, ZLSSTA
    std::vector<Row> areas;        // ZKONUM, ZKOKAL, ZKOTFS, ZKOSTA
    std::vector<Row> assignments;  // ZBRZKO, ZBRZBK, ZBRZZZ, ZBRTTP, ZBRZTB, ZBRSTA
    std::vector<Row> zones;        // ZUZNUM, ZUZVON, ZUZBIS, ZUZSTA
    std::vector<Row> calendar;     // KALNUM, KALDTM, KALTTP
    std::vector<Row> weekdays;     // BAKDTM, BAKWTG

    void create(SuiteDb& suite) const;
};

// The calendar days of the tests, counted from the database's today.
class PlanDays {
  public:
    explicit PlanDays(Session& session);
    // "YYYY-MM-DD" of today + offset.
    std::string date(int offset) const;
    // The weekday number of today + offset, 1 (Monday) to 7 (Sunday), as text.
    std::string weekday(int offset) const;
    // Weekday rows for today - 3 to today + 10, each date stored as its midnight.
    std::vector<Row> weekday_rows() const;
    // One calendar row of `calendar` for today + offset with `day_type`, the date stored alone.
    Row calendar_day(const char* calendar, int offset, int day_type) const;

  private:
    std::chrono::sys_days today_;
};

// A number as the text the suite database is given.
inline Value num(long long value) {
    return std::to_string(value);
}

// Two control areas, "10" and "20" (padded to five characters when `padded`), one reader
// each: T1/1 with class K1 and time zone 1 (480 to 960, time booking 1), T2/3 with class
// K2 and time zone 2 (600 to 720, time booking NULL); today alone in the calendar, day type 1.
PlanTables two_control_areas(const PlanDays& days, bool padded = false);

// The lines of a file, each with its line end.
std::vector<std::string> lines_of(const std::string& file);

}  // namespace zeklor::test
