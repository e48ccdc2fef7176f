/*
 * Checks the weekly time-plan file that Fill_MGSST41P writes for the whole system. A record arises
 * where an active reader, an active assignment of its area, a calendar day of the assignment's day
 * type and an active interval of its time zone meet, so the tests fill these tables together and
 * compare the whole file. Dates count from the database's today, which makes PlanDays the first
 * thing to exist: calendar rows, weekday rows and expected weekdays all come from the same object.
 */
#include "terminal/mgsst41p.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/db_test.h"
#include "terminal/plan_tables.h"

namespace zeklor {
namespace {

using test::PlanDays;
using test::PlanTables;

// Times are four digits made from the table's minutes: 480 becomes "0800" (480 / 60 = 8), 1020
// becomes "1700", and 1440, the end of the day, becomes "2400" rather than "0000".
std::string line_41p(std::string_view terminal, std::string_view zeitplan, std::string_view leser,
                     std::string_view zone, std::string_view tag, std::string_view from,
                     std::string_view until) {
    std::string line;
    format_record(kMgsst41PLayout, {terminal, "001", zeitplan, leser, zone, tag, from, until},
                  line);
    return line;
}

class Mgsst41PTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        days.emplace(ctx.db);
        ctx.state.target_path = (dir / "mgsst41p.imp").string();
    }
    std::string file() const { return test::read_file(ctx.state.target_path); }

    // Optional because PlanDays has no default constructor: it queries ctx.db when built, so
    // SetUp() fills it in after the base class is set up.
    std::optional<PlanDays> days;
};

TEST_P(Mgsst41PTest, WeeklyPlanOfEveryClassAtEveryActiveReader) {
    // Day types of today + offset; the days just before and after the week have a type
    // that would give their weekday records if they were counted.
    const int day_types[] = {1, 1, 2, 1, 1, 3, 3};
    PlanTables t;
    for (int offset = 0; offset < 7; ++offset) {
        t.calendar.push_back(days->calendar_day("C1", offset, day_types[offset]));
    }
    // Offset -1 falls on the weekday of offset 6, and offset 7 on that of today. Those days have
    // types 3 and 1, so counting either outsider would add a K2 record that the expected text
    // lacks.
    t.calendar.push_back(days->calendar_day("C1", -1, 2));
    t.calendar.push_back(days->calendar_day("C1", 7, 2));
    t.weekdays = days->weekday_rows();
    t.areas = {{"10", "C1", std::nullopt, "0"}, {"20", "C1", std::nullopt, "8"}};
    t.readers = {{"Anbau", "1", "10", "K7", "0"},  // its own opening-time class plays no part
                 {"archiv", "2", "10", std::nullopt, std::nullopt},
                 {"BUERO", "3", "10", std::nullopt, "4"},
                 {"BUERO", "4", "10", std::nullopt, "0"},
                 {"BUERO", "1", "20", std::nullopt, "0"}};
    t.assignments = {{"10", "1001", "1", "1", "0", "0"},
                     {"10", "K2", "2", "2", "0", std::nullopt},
                     {"10", "K3", "1", "4", "0", "0"},  // no day of the week has type 4
                     {"10", "K4", "1", "1", "0", "4"},
                     {"10", "K5", "5", "1", "0", "0"},  // its time zone is inactive
                     {"20", "K2", "2", "2", "0", "0"}};
    // Inserted with the later interval first.
    t.zones = {{"1", "780", "1020", "0"},
               {"1", "480", "720", "0"},
               {"2", "480", "1440", "0"},
               {"5", "480", "1440", "8"}};
    t.create(*suite);

    ASSERT_EQ(Fill_MGSST41P(ctx), 0) << log_text();

    // By terminal (case-insensitive), class, reader, weekday and from-time.
    std::vector<int> by_weekday{0, 1, 2, 3, 4, 5, 6};
    // The week starts on whatever day today is, so the offsets are put in weekday order. Seven
    // days in a row have seven different weekdays with one-digit numbers, so comparing the texts
    // orders them as numbers.
    std::sort(by_weekday.begin(), by_weekday.end(),
              [this](int a, int b) { return days->weekday(a) < days->weekday(b); });
    std::string expected;
    // Byte order would put "BUERO" before "archiv". Each reader gets 4 days of type 1 x 2
    // intervals + 1 day of type 2 = 9 records, 27 in all.
    for (auto [terminal, leser] :
         {std::pair{"Anbau", "01"}, std::pair{"archiv", "02"}, std::pair{"BUERO", "04"}}) {
        for (int offset : by_weekday) {
            if (day_types[offset] != 1) continue;
            // Class "1001" appears as its first three characters.
            expected +=
                line_41p(terminal, "100", leser, "1", days->weekday(offset), "0800", "1200");
            expected +=
                line_41p(terminal, "100", leser, "1", days->weekday(offset), "1300", "1700");
        }
        for (int offset : by_weekday) {
            if (day_types[offset] != 2) continue;
            expected += line_41p(terminal, "K2", leser, "2", days->weekday(offset), "0800", "2400");
        }
    }
    EXPECT_EQ(file(), expected);
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

TEST_P(Mgsst41PTest, NoApplicableAssignmentGivesAnEmptyFileThatReplacesTheOldOne) {
    PlanTables t = test::two_control_areas(*days);
    // Element 3 is ZBRTTP. Readers, areas and zones stay valid, so the empty file is due to the
    // day type alone.
    for (auto& assignment : t.assignments) assignment[3] = "9";  // a day type no day has
    t.create(*suite);
    test::write_file(ctx.state.target_path, "left over\r\n");
    ASSERT_EQ(Fill_MGSST41P(ctx), 0);
    EXPECT_EQ(file(), "");
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

ZEKLOR_ON_EVERY_BACKEND(Mgsst41PTest);

}  // namespace
}  // namespace zeklor
