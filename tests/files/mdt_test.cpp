#include "files/mdt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "files/master_data_support.h"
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

// The tables have just the columns listed here and below, so a query that reads a further column
// fails until it is added to the list.
const std::vector<TableColumn> kBadgeColumns{{"AswNum"},
                                             {"AswPnr"},
                                             {"AswMnd"},
                                             {"AswGvo", ColumnType::DateTime},
                                             {"AswGbi", ColumnType::DateTime}};
const std::vector<TableColumn> kPeriodColumns{{"BvfPnr"},
                                              {"BvfGen", ColumnType::Integer},
                                              {"BvfVon", ColumnType::DateTime},
                                              {"BvfBis", ColumnType::DateTime},
                                              {"BvfFc1", ColumnType::Integer}};
const std::vector<TableColumn> kFunctionColumns{
    {"FcdNum", ColumnType::Integer}, {"FcdKrt"}, {"FcdTxt"}};
const std::vector<TableColumn> kDayColumns{{"BakDtm", ColumnType::DateTime}};
const std::vector<TableColumn> kEntryColumns{
    {"ZtgPnr"}, {"ZtgVon", ColumnType::DateTime}, {"ZtgAzt", ColumnType::Integer}};
const std::vector<TableColumn> kTargetColumns{{"AzvNum", ColumnType::Integer},
                                              {"AzvGvo", ColumnType::DateTime},
                                              {"AzvGbi", ColumnType::DateTime},
                                              {"AzvSol", ColumnType::Real}};

class MdtTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "mdt.imp").string();
        suite->create_tenant_table(
            {{"00007", "00001", "Firma", "0", std::nullopt, "admin", "0", "MANDANT1", "10115"}});
        today = test::database_today(ctx.db);
        // The last Friday at least a week ago.
        using std::chrono::Friday;
        sys_days week_ago = today - days(7);
        // The weekday difference runs from 0 to 6 days. If week_ago is a Wednesday, Wednesday
        // minus Friday is 5, and going back 5 days reaches the Friday. The result lies 7 to 13
        // days before today, so the Saturday and Sunday after it are past as well.
        friday = week_ago - (std::chrono::weekday{week_ago} - Friday);
        odbc.reset();  // the calls of the tests count from here
        // Function 3 has no short text, and a period that points to it must not reach the file.
        table("MANDANT1", "Qvs131Fcd", kFunctionColumns,
              {{"1", "U", "Urlaub"}, {"2", "K", "Krank"}, {"3", std::nullopt, "ohne Kurzzeichen"}});
        // 1 has a target time, 2 none, 3 had one until before the days of the fixture.
        table("MANDANT1", "Qvs140Azv", kTargetColumns,
              {{"1", "2000-01-01", std::nullopt, "8.0"},
               {"2", "2000-01-01", std::nullopt, "0"},
               {"3", "2000-01-01", iso(friday - days(10)), "8.0"}});
    }
    void table(const char* schema, const char* name, const std::vector<TableColumn>& columns,
               const std::vector<Row>& rows) {
        suite->create_table(schema, name, columns);
        suite->insert(schema, name, columns, rows);
    }
    static std::string iso(sys_days d) { return test::iso(d); }
    std::string file() const { return read_file(ctx.state.target_path); }

    sys_days today;
    sys_days friday;
};

std::string mdt_line(std::string_view badge, std::string_view day, std::string_view fcd_text,
                     std::string_view status, std::string_view fcd_short,
                     std::string_view fcd_number) {
    std::string line;
    format_record(kMdtLayout,
                  {"00007", "00001", badge, day, fcd_text, " ", status, fcd_short, fcd_number},
                  line);
    return line;
}

TEST_P(MdtTest, DaysWithTargetTimeOfPeriodsPerBadgeValidNow) {
    const sys_days f = friday;
    using std::chrono::year_month_day;
    const std::chrono::year next_year = year_month_day{today}.year() + std::chrono::years(1);
    const sys_days jan31{next_year / 1 / 31};
    const sys_days feb1{next_year / 2 / 1};
    // 000001 holds two badges; 000002 only one of another tenant; 000003 one that expired.
    table("QVSYSTEM", "Qvs301Asw", kBadgeColumns,
          {{"B1", "000001", "00001", iso(today - days(100)), std::nullopt},
           {"B1b", "000001", "00001", iso(today - days(100)), iso(today)},
           {"2000002", "000002", "00002", iso(today - days(100)), std::nullopt},
           {"B3", "000003", "00001", iso(today - days(100)), iso(today - days(3))}});
    table("MANDANT1", "Qvs382Bvf", kPeriodColumns,
          {{"000001", "5", iso(f), iso(f + days(2)), "1"},  // Friday to Sunday
           {"000001", "7", iso(jan31), iso(feb1) + " 00:00:00", "1"},
           {"000002", "10", iso(f - days(7)), iso(f - days(7)), "2"},
           // starts in the morning of its first day, so that day's midnight is not in it
           {"000002", "10", iso(f - days(4)) + " 08:00:00", iso(f - days(3)), "2"},
           {"000002", "9", iso(f - days(8)), iso(f - days(8)), "2"},
           {"000002", "4", iso(f - days(6)), iso(f - days(6)), "2"},
           {"000002", "2", iso(f - days(5)), iso(f - days(5)), "3"},
           {"000003", "3", iso(f - days(9)), iso(f - days(9)), "1"}});
    std::vector<Row> calendar;
    for (sys_days d = f - days(10); d <= f + days(2); d += days(1)) calendar.push_back({iso(d)});
    // Days stored with their midnight, next to days stored alone.
    calendar.push_back({iso(jan31) + " 00:00:00"});
    calendar.push_back({iso(feb1) + " 00:00:00"});
    table("QVSYSTEM", "Qvs133Bak", kDayColumns, calendar);
    table("MANDANT1", "Qvs329Ztg", kEntryColumns,
          {{"000001", iso(f), "1"},
           {"000001", iso(f + days(1)), "2"},  // Saturday: no target time
           {"000001", iso(jan31), "1"},
           {"000001", iso(feb1), "1"},
           {"000002", iso(f - days(7)), "1"},
           {"000002", iso(f - days(4)), "1"},
           {"000002", iso(f - days(3)) + " 00:00:00", "1"},
           {"000002", iso(f - days(8)), "3"},  // its target time no longer valid
           {"000002", iso(f - days(6)), "1"},
           {"000002", iso(f - days(5)), "1"},
           {"000003", iso(f - days(9)), "1"}});
    ASSERT_EQ(Fill_Mdt(ctx), 0);

    struct Day {
        std::string badge, day, fcd_text, status, fcd_short, fcd_number;
    };
    std::vector<Day> days_written{
        {"2000002", test::german(f - days(7)), "Krank", "3", "K", "2"},
        {"2000002", test::german(f - days(3)), "Krank", "3", "K", "2"},
    };
    for (const char* badge : {"B1", "B1b"}) {
        days_written.push_back({badge, test::german(f), "Urlaub", "2", "U", "1"});
        days_written.push_back({badge, test::german(jan31), "Urlaub", "3", "U", "1"});
        days_written.push_back({badge, test::german(feb1), "Urlaub", "3", "U", "1"});
    }
    // Within a badge by the dd.mm.yyyy text: 01.02. comes before 31.01.
    std::sort(days_written.begin(), days_written.end(), [](const Day& a, const Day& b) {
        return std::tie(a.badge, a.day) < std::tie(b.badge, b.day);
    });
    std::string expected;
    for (const Day& d : days_written) {
        expected += mdt_line(d.badge, d.day, d.fcd_text, d.status, d.fcd_short, d.fcd_number);
    }
    EXPECT_EQ(file(), expected);
    EXPECT_LT(file().find(test::german(feb1)), file().find(test::german(jan31)));

    // The layout itself, byte by byte: the blank column 67-99, "x" in 105.
    EXPECT_EQ(mdt_line("B1", "01.02.2026", "Urlaub", "3", "U", "1"),
              "00007"
              "00001"
              "B1           "
              "01.02.2026"
              "Urlaub" +
                  std::string(27, ' ') + std::string(33, ' ') + "3" + "U" + "1  " + "x\r\n");
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Schema: MANDANT1  Lizenz: 00007  Mandant: 00001"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(MdtTest, FailuresGiveTheirMessagesAndCodes) {
    const sys_days f = friday;
    table("QVSYSTEM", "Qvs301Asw", kBadgeColumns,
          {{"B1", "000001", "00001", iso(today - days(100)), std::nullopt}});
    // One badge and a period of two days give two rows. Row 1 is the tenant, rows 2 and 3 are the
    // days, so the last case fails when one day has already been fetched. Statement 1 is the
    // tenant cursor and statement 2 the query under test.
    table("MANDANT1", "Qvs382Bvf", kPeriodColumns,
          {{"000001", "2", iso(f), iso(f + days(1)), "1"}});
    table("QVSYSTEM", "Qvs133Bak", kDayColumns, {{iso(f)}, {iso(f + days(1))}});
    table("MANDANT1", "Qvs329Ztg", kEntryColumns,
          {{"000001", iso(f), "1"}, {"000001", iso(f + days(1)), "1"}});
    const test::ExportFailure cases[] = {
        {Op::AllocStmt, 2, "Fehler in Fkt. SQLOpenMdt(). RC: -1"},
        {Op::ExecDirect, 2, "Fehler in Fkt. SQLOpenMdt(). RC: -1"},
        {Op::Fetch, 2, "Fehler in Fkt. SQLFetchMdt(). RC: -1"},
        {Op::FetchRow, 2, "Fehler in Fkt. SQLFetchMdt(). RC: -1"},
        {Op::FetchRow, 3, "Fehler in Fkt. SQLFetchMdt(). RC: -1"},
    };
    expect_export_failures(Fill_Mdt, cases);
}

ZEKLOR_ON_EVERY_BACKEND(MdtTest);

TEST(MdtStatusTest, DetailStatusMap) {
    struct Case {
        const char* fetched;
        std::string_view written;
    };
    const Case cases[] = {{"2", "2"},  {"3", "3"}, {"5", "2"}, {"7", "3"}, {"9", "3"},
                          {"10", "3"}, {"0", "0"}, {"4", "0"}, {"8", "0"}, {"", "0"}};
    for (const Case& c : cases) EXPECT_EQ(mdt_status(c.fetched), c.written) << c.fetched;
}

}  // namespace
}  // namespace zeklor
