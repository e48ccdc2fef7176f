/*
 * Checks the whole-system authorisation file that Fill_MGSST35P writes, by filling the plan
 * tables, running the writer and comparing the complete file text. The expected text is built
 * record by record through kMgsst35PLayout, the writer's own layout, so the tests fix values,
 * selection and order but not field widths. The rows must be in the database before the writer
 * runs, so create() comes first. The fixture's target path serves both the writer and file().
 */
#include "terminal/mgsst35p.h"

#include <gtest/gtest.h>

#include "support/db_test.h"
#include "terminal/plan_tables.h"

namespace zeklor {
namespace {

using test::PlanTables;
using test::Row;

// Sets the reader number in two neighbouring fields; "001" is the same in every expected record.
// Callers pass two digits, so reader 3 is "03".
std::string line_35p(std::string_view terminal, std::string_view klasse, std::string_view leser,
                     std::string_view wochenplan, std::string_view area, std::string_view zone,
                     std::string_view zeitbuchung) {
    std::string line;
    format_record(kMgsst35PLayout,
                  {terminal, "001", klasse, leser, leser, wochenplan, area, zone, zeitbuchung},
                  line);
    return line;
}

class Mgsst35PTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "mgsst35p.imp").string();
    }
    std::string file() const { return test::read_file(ctx.state.target_path); }
};

TEST_P(Mgsst35PTest, ClassAndTimeBookingOfEachAssignment) {
    struct Case {
        const char* klasse;
        // Only the value 1 gives "1" in the file; NULL, 0, 2, 11 and -1 give "0". 11 and -1
        // contain the digit 1, so a match on part of the text would show.
        test::Value time_booking;  // ZBRZTB
        // The first three characters of the class: "12345" gives "123", while "K1" stays whole.
        const char* wochenplan;
        const char* zeitbuchung;
    };
    // In the file's order: by class.
    const Case cases[] = {
        {"12345", "1", "123", "1"}, {"K1", std::nullopt, "K1", "0"}, {"K2", "0", "K2", "0"},
        {"K3", "1", "K3", "1"},     {"K4", "2", "K4", "0"},          {"K5", "11", "K5", "0"},
        {"K6", "-1", "K6", "0"},
    };
    PlanTables t;
    t.areas = {{"10", "C1", std::nullopt, "0"}};
    t.readers = {{"T1", "3", "10", std::nullopt, "0"}};
    std::string expected;
    int zone = 1;
    for (const Case& c : cases) {
        t.assignments.push_back({"10", c.klasse, test::num(zone), "1", c.time_booking, "0"});
        expected +=
            line_35p("T1", c.klasse, "03", c.wochenplan, "10", std::to_string(zone), c.zeitbuchung);
        ++zone;
    }
    t.create(*suite);
    ASSERT_EQ(Fill_MGSST35P(ctx), 0) << log_text();
    EXPECT_EQ(file(), expected);
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

TEST_P(Mgsst35PTest, EveryActiveReaderWithEveryActiveAssignmentOfItsControlArea) {
    // Status 0 or NULL counts as active, 4 and 8 do not. That leaves T1 and T2 with A1 to A3 in
    // area 10: 2 x 3 = 6 records, the doubled A1 adding none. Area 30 is active but has no reader,
    // so A5 gives nothing.
    PlanTables t;
    t.areas = {{"10", "C1", std::nullopt, std::nullopt},
               {"20", "C1", std::nullopt, "8"},
               {"30", "C1", std::nullopt, "0"}};
    t.readers = {{"T2", "2", "10", std::nullopt, "0"},
                 {"T1", "1", "10", "K9", std::nullopt},  // its own opening-time class plays no part
                 {"T3", "3", "10", std::nullopt, "4"},
                 {"T4", "1", "20", std::nullopt, "0"}};
    t.assignments = {{"10", "A3", "3", "1", "0", "0"},          {"10", "A1", "1", "1", "1", "0"},
                     {"10", "A1", "1", "1", "1", "0"},  // the same again
                     {"10", "A2", "2", "1", "0", std::nullopt}, {"10", "A4", "4", "1", "0", "8"},
                     {"20", "A1", "1", "1", "0", "0"},          {"30", "A5", "5", "1", "0", "0"}};
    t.create(*suite);
    ASSERT_EQ(Fill_MGSST35P(ctx), 0) << log_text();
    std::string expected;
    // Class comes before terminal in the order, although T2 and A3 are inserted first.
    for (auto [klasse, zone, booking] :
         {std::tuple{"A1", "1", "1"}, std::tuple{"A2", "2", "0"}, std::tuple{"A3", "3", "0"}}) {
        expected += line_35p("T1", klasse, "01", klasse, "10", zone, booking);
        expected += line_35p("T2", klasse, "02", klasse, "10", zone, booking);
    }
    EXPECT_EQ(file(), expected);
}

TEST_P(Mgsst35PTest, NoReaderGivesAnEmptyFileThatReplacesTheOldOne) {
    PlanTables t;
    t.assignments = {{"10", "A1", "1", "1", "1", "0"}};
    t.create(*suite);
    test::write_file(ctx.state.target_path, "left over\r\n");
    ASSERT_EQ(Fill_MGSST35P(ctx), 0);
    EXPECT_EQ(file(), "");
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

ZEKLOR_ON_EVERY_BACKEND(Mgsst35PTest);

}  // namespace
}  // namespace zeklor
