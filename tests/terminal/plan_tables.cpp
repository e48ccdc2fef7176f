/*
 * Fills the terminal tables of schema QVSYSTEM from rows held in memory and supplies the dates
 * those rows need. A test builds a PlanDays from its session, makes calendar and weekday rows with
 * it, puts them into a PlanTables beside the other rows and calls create() before it runs a
 * writer. Today is asked of the database, so the rows fit its clock even where the test process
 * has another date.
 */
#include "terminal/plan_tables.h"

#include <cstdio>
#include <stdexcept>

#include "db/cursor.h"

namespace zeklor::test {

namespace {

// These lists and the rows in PlanTables pair by position, so a column added or moved here needs
// the same change in each row a test writes.
const std::vector<TableColumn> kReaderColumns{{"ZLSTRM"},
                                              {"ZLSLES", ColumnType::Integer},
                                              {"ZLSZKO"},
                                              {"ZLSTFR"},
                                              {"ZLSSTA", ColumnType::Integer}};
const std::vector<TableColumn> kAreaColumns{
    {"ZKONUM"}, {"ZKOKAL"}, {"ZKOTFS"}, {"ZKOSTA", ColumnType::Integer}};
const std::vector<TableColumn> kAssignmentColumns{{"ZBRZKO"},
                                                  {"ZBRZBK"},
                                                  {"ZBRZZZ", ColumnType::Integer},
                                                  {"ZBRTTP", ColumnType::Integer},
                                                  {"ZBRZTB", ColumnType::Integer},
                                                  {"ZBRSTA", ColumnType::Integer}};
const std::vector<TableColumn> kZoneColumns{{"ZUZNUM", ColumnType::Integer},
                                            {"ZUZVON", ColumnType::Integer},
                                            {"ZUZBIS", ColumnType::Integer},
                                            {"ZUZSTA", ColumnType::Integer}};
const std::vector<TableColumn> kCalendarColumns{
    {"KALNUM"}, {"KALDTM", ColumnType::DateTime}, {"KALTTP", ColumnType::Integer}};
const std::vector<TableColumn> kWeekdayColumns{{"BAKDTM", ColumnType::DateTime},
                                               {"BAKWTG", ColumnType::Integer}};

// A table is created even when it has no rows, so a test that leaves a vector empty gets an empty
// table and not a query on a missing one.
void write_table(SuiteDb& suite, const char* table, const std::vector<TableColumn>& columns,
                 const std::vector<Row>& rows) {
    suite.create_table("QVSYSTEM", table, columns);
    suite.insert("QVSYSTEM", table, columns, rows);
}

constexpr Column kTodayColumns[] = {{11}};
// Both texts give YYYY-MM-DD: style 120 begins with the date and varchar(10) cuts off the time.
// SQLite's 'now' is UTC, hence 'localtime'.
constexpr LookupDecl kToday{
    {"SELECT CONVERT(varchar(10), getdate(), 120)", "SELECT date('now','localtime')"},
    kTodayColumns,
    0};

// Throws if there is no row or the text is not ten characters long, before any digit is read; the
// message quotes what came back.
std::chrono::sys_days database_today(Session& session) {
    RowRecord row(kTodayColumns);
    LookupOutcome outcome = run_lookup(session, kToday, {}, {}, row);
    std::string text(row.view(0));
    if (outcome.step != LookupOutcome::Row || text.size() != 10) {
        throw std::runtime_error("cannot read the database's today: '" + text + "'");
    }
    using namespace std::chrono;
    // Year, month and day start at positions 0, 5 and 8, past the hyphens; stoi reads "07" as 7.
    return sys_days{year{std::stoi(text.substr(0, 4))} /
                    month{static_cast<unsigned>(std::stoi(text.substr(5, 2)))} /
                    day{static_cast<unsigned>(std::stoi(text.substr(8, 2)))}};
}

}  // namespace

void PlanTables::create(SuiteDb& suite) const {
    write_table(suite, "QVS401ZLS", kReaderColumns, readers);
    write_table(suite, "QVS402ZKO", kAreaColumns, areas);
    write_table(suite, "QVS404ZBR", kAssignmentColumns, assignments);
    write_table(suite, "QVS402ZUZ", kZoneColumns, zones);
    write_table(suite, "QVS133KAL", kCalendarColumns, calendar);
    write_table(suite, "QVS133BAK", kWeekdayColumns, weekdays);
}

// Today is read once and kept, so the dates from one object agree even if midnight passes during
// the test.
PlanDays::PlanDays(Session& session) : today_(database_today(session)) {}

std::string PlanDays::date(int offset) const {
    // The offset is added to a day count and converted afterwards, so it carries over month and
    // year ends: the last day of a month + 1 is the first of the next.
    std::chrono::year_month_day ymd{today_ + std::chrono::days(offset)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::string PlanDays::weekday(int offset) const {
    // iso_encoding() gives Sunday as 7, where c_encoding() would give 0.
    return std::to_string(std::chrono::weekday{today_ + std::chrono::days(offset)}.iso_encoding());
}

std::vector<Row> PlanDays::weekday_rows() const {
    std::vector<Row> rows;
    // Fourteen days, so each weekday occurs twice and the days just outside the week from today
    // have rows too.
    for (int offset = -3; offset <= 10; ++offset) {
        rows.push_back({date(offset) + " 00:00:00", weekday(offset)});
    }
    return rows;
}

Row PlanDays::calendar_day(const char* calendar, int offset, int day_type) const {
    return {calendar, date(offset), num(day_type)};
}

PlanTables two_control_areas(const PlanDays& days, bool padded) {
    const char* ten = padded ? "10   " : "10";
    const char* twenty = padded ? "20   " : "20";
    PlanTables t;
    t.areas = {{ten, "C1", "K1", "0"}, {twenty, "C1", "K2", "0"}};
    t.readers = {{"T1", "1", ten, std::nullopt, "0"}, {"T2", "3", twenty, std::nullopt, "0"}};
    t.assignments = {{ten, "K1", "1", "1", "1", "0"}, {twenty, "K2", "2", "1", std::nullopt, "0"}};
    t.zones = {{"1", "480", "960", "0"}, {"2", "600", "720", "0"}};
    // One calendar day gives one time-plan record for each area, although weekdays holds fourteen
    // rows.
    t.calendar = {days.calendar_day("C1", 0, 1)};
    t.weekdays = days.weekday_rows();
    return t;
}

std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        // Steps past the CRLF, or to the end for a last line without one: "a\r\nb" gives "a\r\n"
        // and "b". An empty file gives no lines.
        end = end == std::string::npos ? file.size() : end + 2;
        lines.push_back(file.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace zeklor::test
