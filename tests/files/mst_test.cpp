#include "files/mst.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/master_data_support.h"
#include "files/mst_window.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using test::ColumnType;
using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;
using test::TableColumn;

const std::vector<TableColumn> kBadgeColumns{
    {"AswNum"}, {"AswPnr"}, {"AswGvo", ColumnType::DateTime}, {"AswGbi", ColumnType::DateTime}};
const std::vector<TableColumn> kEmployeeColumns{{"PnrNum"}};
const std::vector<TableColumn> kFunctionColumns{
    {"FcdNum", ColumnType::Integer}, {"FcdKrt"}, {"FcdTxt"}};
const std::vector<TableColumn> kAssignmentColumns{
    {"ZuoPnr"}, {"ZuoAbt"}, {"ZuoGvo", ColumnType::DateTime}, {"ZuoGbi", ColumnType::DateTime}};
const std::vector<TableColumn> kPeriodColumns{{"BvfPnr"},
                                              {"BvfGen", ColumnType::Integer},
                                              {"BvfVon", ColumnType::DateTime},
                                              {"BvfBis", ColumnType::DateTime},
                                              {"BvfFc1", ColumnType::Integer},
                                              {"BvfKst"},
                                              {"BvfUh1", ColumnType::DateTime}};

// Splits after each line end and keeps the line end in the piece. A last piece without one is kept
// too: in a text of 6 characters, ab, line end, cd, the second search finds nothing, so min picks
// 6 - 2, and adding 2 gives the end of the text. An empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find("\r\n", start), text.size() - 2) + 2;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

class MstTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "mst.imp").string();
        suite->create_tenant_table(
            {{"00007", "00001", "Firma", "0", std::nullopt, "admin", "0", "MANDANT1", "10115"}});
        today = test::database_today(ctx.db);
        window = test::window_start_day(today);
        odbc.reset();  // the calls of the tests count from here
    }
    void table(const char* schema, const char* name, const std::vector<TableColumn>& columns,
               const std::vector<Row>& rows) {
        suite->create_table(schema, name, columns);
        suite->insert(schema, name, columns, rows);
    }
    std::string day(sys_days d) const { return test::iso(d); }
    std::string file() const { return read_file(ctx.state.target_path); }

    sys_days today;
    sys_days window;  // the day of the window start
};

struct Expected {
    std::string badge, status;
    sys_days from, until;
    std::string fcd_text, fcd_short, cost_centre, department, start_time, fcd_number;
};

std::string mst_line(const Expected& e) {
    std::string line;
    format_record(
        kMstLayout,
        {"00007", "00001", e.badge, e.status, test::german(e.from) + " - " + test::german(e.until),
         e.fcd_text, " ", e.fcd_short, e.cost_centre, test::compact(e.from), e.department,
         e.start_time, e.fcd_number},
        line);
    return line;
}

TEST_P(MstTest, StatusPeriodsWithTheirBadgeOrSubstituteNumber) {
    const sys_days t = today;
    table("QVSYSTEM", "qvs301asw", kBadgeColumns,
          {{"B1", "000001", day(t - days(100)), std::nullopt},
           {"B2", "000001", day(t - days(100)), day(t + days(30))},  // a second valid badge
           {"B3", "1234567890", day(t - days(400)), day(t - days(3))},
           {"B4", "000003", day(t + days(1)), std::nullopt},  // starts tomorrow
           {"B5", "000004", day(t - days(100)), day(t)}});    // valid up to today
    table("MANDANT1", "qvs300pnr", kEmployeeColumns,
          {{"000001"}, {"1234567890"}, {"000003"}, {"000004"}});
    table("MANDANT1", "qvs131fcd", kFunctionColumns,
          {{"1", "U", "Urlaub"},
           {"2", std::nullopt, "ohne Kurzzeichen"},
           {"3", " ", "leer"},
           {"4", "K", "Krank"}});
    table("MANDANT1", "qvs311zuo", kAssignmentColumns,
          {{"000001", "Technik", day(t - days(1000)), std::nullopt},
           {"1234567890", "Verwaltung", day(t - days(1000)), std::nullopt},
           {"1234567890", "Vertrieb", day(t - days(1000)), day(t + days(1000))},
           {"000003", "Lager", day(t - days(1000)), std::nullopt},
           {"000004", "Einkauf", day(t - days(5)), std::nullopt}});
    const std::string kUh1 = "1900-01-01 07:30:00";
    const sys_days w = window;
    table("MANDANT1", "qvs382bvf", kPeriodColumns,
          {{"000001", "9", day(t - days(10)), day(t - days(8)), "1", "KST100", kUh1},
           {"1234567890", "14", day(t - days(20)), day(t - days(20)), "4", "KST200", std::nullopt},
           {"1234567890", "5", day(t - days(30)), day(t - days(29)), "1", std::nullopt,
            "1900-01-01 16:05:00"},
           {"1234567890", "5", day(t - days(30)), day(t - days(29)), "1", std::nullopt,
            "1900-01-01 16:05:00"},  // the same period again: written once
           {"000003", "15", day(t + days(5)), day(t + days(20)), "1", "KST300", std::nullopt},
           {"000003", "12", day(w - days(40)), day(w + days(1)), "4", "KST300", std::nullopt},
           {"000003", "10", day(w - days(40)), day(w - days(1)), "1", "KST300", std::nullopt},
           {"000003", "16", day(t - days(5)), day(t - days(5)), "1", "KST300", std::nullopt},
           {"000003", "2", day(t - days(5)), day(t - days(5)), "2", "KST300", std::nullopt},
           {"000003", "2", day(t - days(6)), day(t - days(6)), "3", "KST300", std::nullopt},
           {"000004", "3", day(t - days(10)), day(t - days(9)), "1", "KST400", std::nullopt},
           {"000004", "8", day(t - days(3)), day(t - days(2)), "1", "KST400", kUh1}});
    ASSERT_EQ(Fill_Mst(ctx), 0);

    const std::vector<Expected> expected{
        {"00001_000003", "4", w - days(40), w + days(1), "Krank", "K", "KST300", "Lager", "", "4"},
        {"00001_000003", "7", t + days(5), t + days(20), "Urlaub", "U", "KST300", "Lager", "", "1"},
        {"00001_1234567", "5", t - days(30), t - days(29), "Urlaub", "U", "", "Verwaltung", "1605",
         "1"},
        {"00001_1234567", "5", t - days(30), t - days(29), "Urlaub", "U", "", "Vertrieb", "1605",
         "1"},
        {"00001_1234567", "7", t - days(20), t - days(20), "Krank", "K", "KST200", "Verwaltung", "",
         "4"},
        {"00001_1234567", "7", t - days(20), t - days(20), "Krank", "K", "KST200", "Vertrieb", "",
         "4"},
        {"B1", "7", t - days(10), t - days(8), "Urlaub", "U", "KST100", "Technik", "0730", "1"},
        {"B2", "7", t - days(10), t - days(8), "Urlaub", "U", "KST100", "Technik", "0730", "1"},
        {"B5", "4", t - days(3), t - days(2), "Urlaub", "U", "KST400", "Einkauf", "0730", "1"},
    };
    std::vector<std::string> want;
    want.reserve(expected.size());
    for (const Expected& e : expected) want.push_back(mst_line(e));
    std::vector<std::string> got = lines_of(file());
    // Ordered by number and start date; rows equal in both (the two departments) come in any
    // order.
    auto order_key = [](const std::string& line) {
        return line.substr(10, 13) + line.substr(164, 8);
    };
    std::vector<std::string> want_keys, got_keys;
    std::transform(want.begin(), want.end(), std::back_inserter(want_keys), order_key);
    std::transform(got.begin(), got.end(), std::back_inserter(got_keys), order_key);
    EXPECT_EQ(got_keys, want_keys);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // The layout itself, byte by byte: the blank description in columns 81-113, the start
    // time in 203-206, "x" in 210.
    EXPECT_EQ(mst_line(expected[6]),
              "00007"
              "00001"
              "B1           "
              "7" +
                  test::german(t - days(10)) + " - " + test::german(t - days(8)) + "Urlaub" +
                  std::string(27, ' ') + std::string(33, ' ') + "U" + "KST100" +
                  std::string(44, ' ') + test::compact(t - days(10)) + "Technik" +
                  std::string(23, ' ') + "0730" + "1  " + "x\r\n");
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(MstTest, FailuresGiveTheirMessagesAndCodes) {
    table("QVSYSTEM", "qvs301asw", kBadgeColumns, {});
    table("MANDANT1", "qvs300pnr", kEmployeeColumns, {{"000001"}});
    table("MANDANT1", "qvs131fcd", kFunctionColumns, {{"1", "U", "Urlaub"}});
    table("MANDANT1", "qvs311zuo", kAssignmentColumns,
          {{"000001", "Technik", day(today - days(1000)), std::nullopt}});
    // The two periods differ in their start date, since equal rows would be written once and the
    // third row would not exist. Row 1 is the tenant. The badge table is empty, so both come with
    // the substitute number. The tenant number is the first and sole bound value, hence
    // BindParameter 1.
    table("MANDANT1", "qvs382bvf", kPeriodColumns,
          {{"000001", "1", day(today - days(3)), day(today), "1", "", std::nullopt},
           {"000001", "1", day(today - days(2)), day(today), "1", "", std::nullopt}});
    const test::ExportFailure cases[] = {
        {Op::AllocStmt, 2, "Fehler in Fkt. SQLOpenMst(). RC: -1"},
        {Op::ExecDirect, 2, "Fehler in Fkt. SQLOpenMst(). RC: -1"},
        {Op::BindParameter, 1, "Fehler in Fkt. SQLOpenMst(). RC: -1"},
        {Op::Fetch, 2, "Fehler in Fkt. SQLFetchMst(). RC: -1"},
        {Op::FetchRow, 3, "Fehler in Fkt. SQLFetchMst(). RC: -1"},
    };
    expect_export_failures(Fill_Mst, cases);
}

ZEKLOR_ON_EVERY_BACKEND(MstTest);

// The window start as each dialect's form computes it from a given moment.
class WindowStartTest : public DbTest {
  protected:
    // Puts a fixed moment where the export's query would have the current time, so the result does
    // not depend on the day of the run. A failed lookup comes back as a text that equals no date,
    // and the comparison then fails and names the moment.
    std::string start_from(const std::string& moment) {
        const std::string sql_server =
            "SELECT CONVERT(varchar(19), " +
            sql_server_window_start("CONVERT(datetime, '" + moment + "', 120)") + ", 120)";
        const std::string sqlite = "SELECT " + sqlite_window_start("'" + moment + "'");
        const LookupDecl decl{{sql_server, sqlite}, kColumns, 0};
        RowRecord row(kColumns);
        if (run_lookup(ctx.db, decl, {}, {}, row).step != LookupOutcome::Row) return "(failed)";
        return std::string(row.view(0));
    }
    static constexpr Column kColumns[] = {{20}};
};

TEST_P(WindowStartTest, MonthEndsAndLeapYears) {
    struct Case {
        const char* now;
        const char* start;
    };
    // For 31 May 2024, fifteen months back is February 2023, where day 31 stops at 28; going back
    // 30 more days gives 29 January. Where nothing is cut the result is the first of the month: 15
    // March 2024 gives 15 December 2022, less 14 days 1 December. The time of day is kept.
    const Case cases[] = {
        {"2024-05-31 10:15:00", "2023-01-29 10:15:00"},  // February 2023 has 28 days
        {"2024-05-30 10:15:00", "2023-01-30 10:15:00"},
        {"2024-05-29 10:15:00", "2023-01-31 10:15:00"},
        {"2024-05-28 10:15:00", "2023-02-01 10:15:00"},
        {"2025-05-31 10:15:00", "2024-01-30 10:15:00"},  // February 2024 has 29 days
        {"2025-05-29 10:15:00", "2024-02-01 10:15:00"},
        {"2024-12-31 08:00:00", "2023-08-31 08:00:00"},  // September has 30 days
        {"2025-01-31 08:00:00", "2023-10-01 08:00:00"},
        {"2024-04-30 08:00:00", "2023-01-01 08:00:00"},
        {"2024-05-01 00:00:00", "2023-02-01 00:00:00"},
        {"2024-03-15 23:59:59", "2022-12-01 23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(start_from(c.now), c.start) << c.now;
}

TEST_P(WindowStartTest, EveryDayOfSixYearsFollowsTheRule) {
    using namespace std::chrono;
    // The moments go into a table in a few statements, and one query computes every start.
    const bool lite = suite->backend().dialect == Dialect::Sqlite;
    const std::string table = lite ? "\"TESTS.MOMENTS\"" : "TESTS.MOMENTS";
    suite->create_table("TESTS", "MOMENTS", {{"M", ColumnType::DateTime}});
    std::vector<sys_days> days_of_years;
    for (sys_days d{year{2023} / 1 / 1}; d < sys_days{year{2029} / 1 / 1}; d += days(1)) {
        days_of_years.push_back(d);
    }
    for (std::size_t first = 0; first < days_of_years.size(); first += 500) {
        std::string insert = "INSERT INTO " + table + " (M) VALUES ";
        for (std::size_t i = first; i < std::min(first + 500, days_of_years.size()); ++i) {
            insert += (i > first ? ", ('" : "('") + test::iso(days_of_years[i]) + " 12:00:00')";
        }
        suite->exec(insert);
    }
    const std::string sql_server = "SELECT CONVERT(varchar(19), M, 120), CONVERT(varchar(19), " +
                                   sql_server_window_start("M") + ", 120) FROM " + table +
                                   " ORDER BY M";
    const std::string sqlite =
        "SELECT M, " + sqlite_window_start("M") + " FROM " + table + " ORDER BY M";
    constexpr Column columns[] = {{20}, {20}};
    const CursorDecl decl{{sql_server, sqlite}, columns, Variant::Plain, 0};
    Cursor cursor(ctx.db, decl);
    ASSERT_EQ(cursor.open().code, 0);
    for (sys_days d : days_of_years) {
        ASSERT_EQ(cursor.fetch().code, 0);
        ASSERT_EQ(cursor.row().view(0), test::iso(d) + " 12:00:00");
        ASSERT_EQ(cursor.row().view(1), test::iso(test::window_start_day(d)) + " 12:00:00")
            << test::iso(d);
    }
    EXPECT_EQ(cursor.fetch().code, SQL_NO_DATA);
    cursor.close();
}

ZEKLOR_ON_EVERY_BACKEND(WindowStartTest);

TEST(MstStatusTest, StatusMap) {
    struct Case {
        const char* fetched;
        std::string_view written;
    };
    const Case cases[] = {{"0", "0"},  {"5", "5"},  {"7", "7"},  {"8", "4"},
                          {"9", "7"},  {"10", "3"}, {"11", "4"}, {"12", "4"},
                          {"13", "6"}, {"14", "7"}, {"15", "7"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(mst_status(c.fetched), c.written) << c.fetched;
}

TEST(MstStartTimeTest, HoursAndMinutesAsFarAsTheTextReaches) {
    struct Case {
        std::string_view text, time;
    };
    // The colon is dropped and nothing is padded, so 07:3 gives 073 and 07 stays 07.
    for (Case c : {Case{"07:30", "0730"}, Case{"", ""}, Case{"23:59", "2359"}, Case{"07:3", "073"},
                   Case{"07", "07"}}) {
        EXPECT_EQ(mst_start_time(c.text), c.time) << c.text;
    }
}

}  // namespace
}  // namespace zeklor
