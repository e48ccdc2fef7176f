#include "terminal/mgsst20p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/db_test.h"
#include "terminal/plan_tables.h"
#include "terminal/s20p_reference.h"

namespace zeklor {
namespace {

using test::num;
using test::Op;
using test::PlanDays;
using test::PlanTables;
using test::Row;

std::string line_20p(std::string_view terminal, std::string_view leser, std::string_view tag,
                     std::string_view zone = "", std::string_view from = "",
                     std::string_view until = "") {
    std::string line;
    format_record(kMgsst20PLayout, {terminal, leser, tag, zone, from, until}, line);
    return line;
}

struct Interval {
    std::string zone, from, until;
};

class Mgsst20PTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        days.emplace(ctx.db);
        ctx.state.target_path = (dir / "mgsst20p.imp").string();
    }
    std::string file() const { return test::read_file(ctx.state.target_path); }

    // Reader T1/1 of control area 10, whose class K1 sets its opening times; only today
    // in the calendar, with day type 1.
    PlanTables one_reader_today(std::vector<Row> assignments, std::vector<Row> zones) const {
        PlanTables t;
        t.areas = {{"10", "C1", "K1", "0"}};
        t.readers = {{"T1", "1", "10", std::nullopt, "0"}};
        t.assignments = std::move(assignments);
        t.zones = std::move(zones);
        t.calendar = {days->calendar_day("C1", 0, 1)};
        t.weekdays = days->weekday_rows();
        return t;
    }

    std::optional<PlanDays> days;
};

// Within one day the time zones and their intervals come in the order the database
// delivers them: compare that day's records as a set.
TEST_P(Mgsst20PTest, WhatOneWeekdayWrites) {
    struct Case {
        const char* name;
        std::vector<Row> assignments;  // of class K1 in control area 10
        std::vector<Row> zones;
        std::vector<Interval> records;  // blank Zeitzone, Offen_Vo, Offen_Bis: the blank day record
    };
    auto assign = [](int zone, int day_type) -> Row {
        return {"10", "K1", num(zone), num(day_type), "0", "0"};
    };
    auto zone = [](int number, test::Value from, test::Value until) -> Row {
        return {num(number), from, until, "0"};
    };
    const Case cases[] = {
        {"no time zone has the day's type: one blank day record",
         {assign(1, 2)},
         {zone(1, "480", "1440")},
         {{"", "", ""}}},
        {"two intervals, and no blank record after them",
         {assign(1, 1)},
         {zone(1, "480", "720"), zone(1, "780", "1020")},
         {{"1", "0800", "1200"}, {"1", "1300", "1700"}}},
        {"two time zones; 480 to 1440 minutes, and 0 to 59",
         {assign(1, 1), assign(2, 1)},
         {zone(1, "480", "1440"), zone(2, "0", "59")},
         {{"1", "0800", "2400"}, {"2", "0000", "0059"}}},
        {"intervals without open-from write nothing, not even the blank day record",
         {assign(1, 1)},
         {zone(1, std::nullopt, "720"), zone(1, std::nullopt, std::nullopt)},
         {}},
        {"only the intervals with open-from of the other time zone",
         {assign(1, 1), assign(2, 1)},
         {zone(1, std::nullopt, "600"), zone(2, "480", "600")},
         {{"2", "0800", "1000"}}},
        {"time zone 0 answers for the blank time zone, instead of the blank day record",
         {assign(1, 2)},
         {zone(1, "480", "600"), zone(0, "360", "420")},
         {{"", "0600", "0700"}}},
        {"an inactive time zone leaves the reader out",
         {assign(1, 1)},
         {{"1", "480", "600", "4"}},
         {}},
        {"an inactive time zone beside an active one is left out",
         {assign(1, 1), assign(2, 1)},
         {zone(1, "480", "600"), {"2", "700", "800", "8"}},
         {{"1", "0800", "1000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        one_reader_today(c.assignments, c.zones).create(*suite);
        ASSERT_EQ(Fill_MGSST20P(ctx), 0) << log_text();
        std::vector<std::string> expected;
        for (const Interval& r : c.records) {
            expected.push_back(line_20p("T1", "01", days->weekday(0), r.zone, r.from, r.until));
        }
        std::vector<std::string> actual = test::lines_of(file());
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

TEST_P(Mgsst20PTest, EveryWeekdayOfTheComingWeekForEveryActiveReader) {
    // Day types of today + offset; the days before and after the week have the type that
    // would give their weekday records if they were counted.
    const int day_types[] = {2, 1, 1, 1, 1, 1, 2};
    PlanTables t;
    for (int offset = 0; offset < 7; ++offset) {
        t.calendar.push_back(days->calendar_day("C1", offset, day_types[offset]));
    }
    t.calendar.push_back(days->calendar_day("C1", -1, 1));
    t.calendar.push_back(days->calendar_day("C1", 7, 1));
    t.weekdays = days->weekday_rows();
    t.areas = {{"10", "C1", "K1", "0"}, {"20", "C1", "K1", "4"}, {"30", "C1", "K1", std::nullopt}};
    t.readers = {
        {"Anbau", "7", "10", std::nullopt, "0"},
        {"Anbau", "2", "10", "K3", std::nullopt},  // its own class
        {"Anbau", "5", "10", "K8", "0"},           // its own class has no time zones
        {"BUERO", "1", "30", std::nullopt, "8"},
        {"BUERO", "2", "30", std::nullopt, "4"},
        {"BUERO", "4", "30", std::nullopt, "0"},
        {"archiv", "1", "20", std::nullopt, "0"},  // its control area is inactive
        {"archiv", "3", "30", std::nullopt, std::nullopt},
    };
    t.assignments = {{"10", "K1", "1", "1", "0", "0"},
                     {"10", "K1", "2", "1", "0", "8"},
                     {"10", "K3", "3", "1", "0", std::nullopt}};
    t.zones = {{"1", "480", "1440", "0"}, {"2", "0", "60", "0"}, {"3", "360", "720", std::nullopt}};
    t.create(*suite);

    ASSERT_EQ(Fill_MGSST20P(ctx), 0) << log_text();

    // Terminals in the server's case-insensitive order, then reader and weekday.
    std::string expected;
    const Interval kZone1{"1", "0800", "2400"}, kZone3{"3", "0600", "1200"};
    for (auto [terminal, leser, zone] :
         {std::tuple{"Anbau", "02", kZone3}, std::tuple{"Anbau", "07", kZone1},
          std::tuple{"archiv", "03", kZone1}, std::tuple{"BUERO", "04", kZone1}}) {
        std::vector<std::pair<std::string, std::string>> week;
        for (int offset = 0; offset < 7; ++offset) {
            week.emplace_back(days->weekday(offset),
                              day_types[offset] == 1
                                  ? line_20p(terminal, leser, days->weekday(offset), zone.zone,
                                             zone.from, zone.until)
                                  : line_20p(terminal, leser, days->weekday(offset)));
        }
        std::sort(week.begin(), week.end());
        for (const auto& day : week) expected += day.second;
    }
    EXPECT_EQ(file(), expected);
    EXPECT_TRUE(logged("Importdatei: " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

// The one statement gives, byte for byte, the records of the three nested cursors it
// replaces, for the whole system and for each control area, on a week of edge rows: the
// days just outside the week, day types without time zones, time zone 0 (which answers for
// the blank time zone) beside other zones and alone, intervals without open-from, an
// inactive interval of an active time zone, readers with their own class, one terminal and
// reader in two control areas, terminal names that differ in case, NULL statuses.
TEST_P(Mgsst20PTest, TheOneStatementGivesTheNestedCursorsRecords) {
    PlanTables t;
    const int day_types[] = {1, 2, 1, 3, 1, 2, 1};
    for (int offset = 0; offset < 7; ++offset) {
        t.calendar.push_back(days->calendar_day("C1", offset, day_types[offset]));
        t.calendar.push_back(days->calendar_day("C2", offset, 1 + offset % 2));
    }
    t.calendar.push_back(days->calendar_day("C1", -1, 1));
    t.calendar.push_back(days->calendar_day("C1", 7, 2));
    t.weekdays = days->weekday_rows();
    t.areas = {{"10", "C1", "K1", "0"},
               {"20", "C2", "K2", std::nullopt},
               {"30", "C1", "K3", "0"},
               {"40", "C2", "K4", "8"}};
    t.readers = {
        {"Anbau", "7", "10", std::nullopt, "0"},
        {"ANBAU", "3", "10", "K2", "0"},          // its own class
        {"anbau", "3", "20", std::nullopt, "0"},  // the same reader in another area
        {"Halle", "1", "20", std::nullopt, std::nullopt},
        {"Halle", "2", "30", std::nullopt, "0"},  // class K3: time zone 0 only
        {"Tor", "12", "30", "K1", "4"},           // inactive
        {"Tor", "5", "40", std::nullopt, "0"},    // inactive control area
    };
    t.assignments = {
        {"10", "K1", "1", "1", "0", "0"}, {"10", "K1", "2", "1", "0", std::nullopt},
        {"10", "K1", "4", "3", "0", "0"}, {"20", "K2", "3", "2", "0", "0"},
        {"20", "K2", "5", "1", "0", "4"}, {"30", "K3", "0", "1", "0", "0"},
        {"40", "K4", "1", "1", "0", "0"},
    };
    t.zones = {
        {"0", "360", "420", "0"},         // the blank time zone's interval
        {"0", std::nullopt, "500", "0"},  // ... and one without open-from
        {"1", "480", "720", "0"},        {"1", "780", "1440", "4"},  // inactive interval
        {"2", std::nullopt, "600", "0"},  // no open-from: nothing, not even a blank record
        {"3", "0", "59", std::nullopt},  {"3", "60", "120", "0"},
        {"4", "600", "660", "8"},  // an inactive time zone
        {"5", "700", "800", "0"},
    };
    t.create(*suite);

    // The server's DISTINCT keeps one spelling, of its choice, of terminal names that differ
    // only in case: there the names are compared without case.
    const bool server = GetParam().name == "mssql";
    const auto same_case = [server](std::string records) {
        if (server) {
            for (char& c : records)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return records;
    };
    const std::string full_path = ctx.state.target_path;
    ASSERT_EQ(Fill_MGSST20P(ctx), 0) << log_text();
    const std::optional<std::string> whole = test::nested_20p_records(ctx, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(same_case(file()), same_case(*whole));
    EXPECT_GT(test::lines_of(*whole).size(), 20u);

    ctx.state.target_path = dir.path().string();
    const std::string update_path = dir.path().string() + "//mgsst20p_upd.imp";
    {
        // As in a job: the statement is prepared for the first control area and executed
        // again for the others, until the job ends.
        PreparedScope job(ctx.db);
        for (const char* area : {"10", "20", "30", "40", "99"}) {
            SCOPED_TRACE(area);
            ctx.state.first_write[kMgsst20PUpdate] = true;
            odbc.reset();
            ASSERT_EQ(Fill_MGSST20P_Upd(ctx, area), 0) << log_text();
            EXPECT_EQ(odbc.calls(Op::ExecDirect), 1);
            EXPECT_EQ(odbc.calls(Op::Prepare), std::string_view(area) == "10" ? 1 : 0);
            const std::optional<std::string> nested = test::nested_20p_records(ctx, area);
            ASSERT_TRUE(nested);
            EXPECT_EQ(same_case(test::read_file(temporary_path(update_path))), same_case(*nested));
        }
    }
    EXPECT_EQ(odbc.open_statements(), 0u);
    ctx.state.target_path = full_path;
}

// A terminal name longer than its field is written cut to 255 characters, and its days
// have the time zones of the name as the record holds it, as the nested cursors looked them
// up: those of the terminal whose whole name is the cut one, or none (the blank day
// record). Two such days that read alike are two days: each has its blank day record.
TEST_P(Mgsst20PTest, ATerminalNameLongerThanItsFieldHasTheTimeZonesOfTheCutName) {
    const std::string cut(255, 'L'), longer = cut + "-Ost", alone = std::string(300, 'M');
    PlanTables t = test::two_control_areas(*days);
    t.readers = {{longer, "1", "10", std::nullopt, "0"},
                 {cut, "1", "20", std::nullopt, "0"},
                 {alone + "-1", "1", "10", std::nullopt, "0"},
                 {alone + "-2", "1", "10", std::nullopt, "0"}};
    t.create(*suite);
    const std::string today = days->weekday(0);
    const std::string second_zone = line_20p(cut, "01", today, "2", "1000", "1200");
    const std::string blank_day = line_20p(alone.substr(0, 255), "01", today);
    const std::string expected = second_zone + second_zone + blank_day + blank_day;

    ASSERT_EQ(Fill_MGSST20P(ctx), 0) << log_text();
    EXPECT_EQ(file(), expected);
    EXPECT_EQ(test::nested_20p_records(ctx, std::nullopt), expected);

    ctx.state.target_path = dir.path().string();
    const std::string update_path = dir.path().string() + "//mgsst20p_upd.imp";
    ASSERT_EQ(Fill_MGSST20P_Upd(ctx, "10"), 0) << log_text();
    EXPECT_EQ(test::read_file(temporary_path(update_path)), second_zone + blank_day + blank_day);
    EXPECT_EQ(test::nested_20p_records(ctx, "10"), second_zone + blank_day + blank_day);
}

TEST_P(Mgsst20PTest, AnEmptySystemGivesAnEmptyFileThatReplacesTheOldOne) {
    PlanTables{}.create(*suite);
    test::write_file(ctx.state.target_path, "left over\r\n");
    ASSERT_EQ(Fill_MGSST20P(ctx), 0);
    EXPECT_EQ(file(), "");
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

TEST_P(Mgsst20PTest, FailuresGiveTheirMessagesAndCloseEverything) {
    // One day of one reader: time zone 1 with two intervals. One statement; its rows: 1 and
    // 2 the intervals (both written), 3 the day's blank pass (not written); fetch call 1
    // brings them, 2 finds the end.
    struct Case {
        Op op;
        int nth;
        const char* full;    // message of the whole-system run
        const char* update;  // message of the control-area run
        bool closing;        // "Import ... fehlgeschlagen." follows
        std::size_t records;
    };
    const Case cases[] = {
        {Op::AllocStmt, 1, "SQLFetchS20P", "SQLOpenS20P_Sel", false, 0},
        {Op::ExecDirect, 1, "SQLFetchS20P", "SQLOpenS20P_Sel", false, 0},
        {Op::Fetch, 1, "SQLFetchS20P", "SQLFetchS20P_Sel", true, 0},
        {Op::FetchRow, 1, "SQLFetchS20P", "SQLFetchS20P_Sel", true, 0},
        {Op::FetchRow, 2, "SQLFetchS20P", "SQLFetchS20P_Sel", true, 1},
        {Op::FetchRow, 3, "SQLFetchS20P", "SQLFetchS20P_Sel", true, 2},
        {Op::Fetch, 2, "SQLFetchS20P", "SQLFetchS20P_Sel", true, 2},
    };
    one_reader_today({{"10", "K1", "1", "1", "0", "0"}},
                     {{"1", "480", "720", "0"}, {"1", "780", "1020", "0"}})
        .create(*suite);
    const std::string full_path = ctx.state.target_path;
    const std::string update_path = dir.path().string() + "//mgsst20p_upd.imp";
    for (bool update : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((update ? "update, op " : "full, op ") +
                         std::to_string(static_cast<int>(c.op)) + " call " + std::to_string(c.nth));
            ctx.state.target_path = update ? dir.path().string() : full_path;
            ctx.state.first_write[kMgsst20PUpdate] = true;
            const std::string& path = update ? update_path : full_path;
            std::filesystem::remove(dir / "zeklor.log");
            odbc.reset();
            odbc.fail(c.op, c.nth);
            int result = update ? Fill_MGSST20P_Upd(ctx, "10") : Fill_MGSST20P(ctx);
            EXPECT_EQ(result, 2);
            std::string message =
                std::string("Fehler in Fkt. ") + (update ? c.update : c.full) + "(). RC: -1";
            EXPECT_TRUE(logged(message)) << log_text();
            EXPECT_EQ(logged("Import " + path + " fehlgeschlagen."), c.closing);
            EXPECT_FALSE(logged("Import " + path + " fertig."));
            // Nothing under the file's name. A whole file leaves no temporary file either; an
            // update leaves what it composed for the job, which the job's end throws away.
            EXPECT_FALSE(std::filesystem::exists(path));
            if (update) {
                EXPECT_EQ(test::read_file(temporary_path(path)).size(),
                          c.records * kMgsst20PLayout.line_length());
            } else {
                EXPECT_FALSE(std::filesystem::exists(temporary_path(path)));
            }
            EXPECT_FALSE(ctx.out.is_open());
            EXPECT_EQ(odbc.open_statements(), 0u);
        }
    }
}

ZEKLOR_ON_EVERY_BACKEND(Mgsst20PTest);

}  // namespace
}  // namespace zeklor
