#include "files/ftg.h"

#include <gtest/gtest.h>

#include "files/ftg_reference.h"
#include "files/master_data_support.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;
using test::TableColumn;

const std::vector<TableColumn> kReaderColumns{{"ZLSTRM"}, {"ZLSZKO", ColumnType::Integer}};
const std::vector<TableColumn> kAreaColumns{{"ZKONUM", ColumnType::Integer}};
const std::vector<TableColumn> kTerminalColumns{{"TRMNAM"}, {"TRMSPR", ColumnType::Integer}};
const std::vector<TableColumn> kCalendarColumns{{"KA2NUM", ColumnType::Integer},
                                                {"KA2DTM", ColumnType::DateTime},
                                                {"KA2TTP", ColumnType::Integer}};
const std::vector<TableColumn> kDayTypeColumns{
    {"TT2NUM", ColumnType::Integer}, {"TT2TXT"}, {"TT2KRT"}, {"TT2FTG", ColumnType::Integer}};
const std::vector<TableColumn> kDictionaryColumns{
    {"DI2KEY"}, {"DI2FNA"}, {"DI2SPR", ColumnType::Integer}, {"DI2TXT"}};

class FtgTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "ftg.imp").string();
        suite->create_tenant_table(
            {{"00007", "00001", "Firma", "0", std::nullopt, "admin", "0", "MANDANT1", "10115"}});
        year = static_cast<int>(std::chrono::year_month_day{test::database_today(ctx.db)}.year());
        make_tables(false);
        odbc.reset();  // the calls of the tests count from here
    }
    // T-Nord has readers in two control areas, T-Lager only one in an area that does not
    // exist; T-Sued speaks language 1, T-Nord language 2. The numbers of the tables are
    // declared as the server's tables have them, or `as_text`.
    void make_tables(bool as_text) {
        numbers_as_text = as_text;
        table("QVSYSTEM", "QVS401zls", kReaderColumns,
              {{"T-Nord", "1"}, {"T-Nord", "2"}, {"T-Sued", "1"}, {"T-Lager", "9"}});
        table("QVSYSTEM", "QVS402zko", kAreaColumns, {{"1"}, {"2"}});
        table("QVSYSTEM", "QVS1140TRM", kTerminalColumns,
              {{"T-Nord", "2"}, {"T-Sued", "1"}, {"T-Lager", "1"}});
        table("MANDANT1", "QVS132TT2", kDayTypeColumns,
              {{"12", "1. Weihnachtstag", "F", "1"},
               {"20", "Neujahr", "N", "1"},
               {"21", "Tag der Deutschen Einheit", "E", "1"},
               {"30", "Arbeitstag", "A", "0"}});
        table("MANDANT1", "QVS122DI2", kDictionaryColumns,
              {{"12#", "TT2TXT", "2", "Erster Weihnachtsfeiertag"},
               {"20#", "TT2TXT", "2", "Neujahrstag   "},
               {"12#", "TT2KRT", "1", "W"}});
    }
    void table(const char* schema, const char* name, std::vector<TableColumn> columns,
               const std::vector<Row>& rows) {
        for (TableColumn& c : columns) {
            if (numbers_as_text && c.type == ColumnType::Integer) c.type = ColumnType::Text;
        }
        suite->create_table(schema, name, columns);
        suite->insert(schema, name, columns, rows);
    }
    std::string day(int year_offset, const char* month_day) const {
        return std::to_string(year + year_offset) + "-" + month_day;
    }
    std::string ftg_line(std::string_view terminal, int year_offset, const char* mmdd,
                         std::string_view text, std::string_view krt, std::string_view calendar) {
        std::string y = std::to_string(year + year_offset);
        std::string line;
        format_record(kFtgLayout, {terminal, "00007", "00001", y, y + mmdd, text, krt, calendar},
                      line);
        return line;
    }
    std::string file() const { return read_file(ctx.state.target_path); }
    int year = 0;
    bool numbers_as_text = false;
};

TEST_P(FtgTest, EveryTerminalGetsEachHolidayOnceInItsLanguage) {
    // The same file whether the tables declare their numbers as numbers or as text.
    for (bool as_text : {false, true}) {
        SCOPED_TRACE(as_text ? "numbers as text" : "numbers as numbers");
        make_tables(as_text);
        table("MANDANT1", "QVS133KA2", kCalendarColumns,
              {{"1", day(-2, "12-31"), "20"},  // the year before last: left out
               {"1", day(-1, "01-01"), "20"},
               {"1", day(0, "03-03"), "30"},  // not a holiday
               {"1", day(0, "10-03"), "21"},
               {"2", day(0, "12-25"), "12"},
               {"1", day(0, "12-25"), "12"}});
        odbc.reset();
        ASSERT_EQ(Fill_Ftg(ctx), 0);
        // The tenant and holiday cursors, and the dictionary once per day type and language
        // (three each for T-Nord and T-Sued), not once per holiday.
        EXPECT_EQ(odbc.calls(Op::ExecDirect), 2 + 6);
        // The dictionary text in the terminal's language, cut to 20; without one the
        // day-type text, cut to 20 as well.
        const std::string nord = ftg_line("T-Nord", -1, "0101", "Neujahrstag", "N", "1") +
                                 ftg_line("T-Nord", 0, "1003", "Tag der Deutschen Ei", "E", "1") +
                                 ftg_line("T-Nord", 0, "1225", "Erster Weihnachtsfei", "F", "1") +
                                 ftg_line("T-Nord", 0, "1225", "Erster Weihnachtsfei", "F", "2");
        const std::string sued = ftg_line("T-Sued", -1, "0101", "Neujahr", "N", "1") +
                                 ftg_line("T-Sued", 0, "1003", "Tag der Deutschen Ei", "E", "1") +
                                 ftg_line("T-Sued", 0, "1225", "1. Weihnachtstag", "F", "1") +
                                 ftg_line("T-Sued", 0, "1225", "1. Weihnachtstag", "F", "2");
        EXPECT_EQ(file(), nord + sued);
    }
    // The licence number before the tenant number, byte by byte.
    const std::string y = std::to_string(year);
    EXPECT_EQ(ftg_line("T-Sued", 0, "1225", "1. Weihnachtstag", "F", "2"),
              "T-Sued" + std::string(249, ' ') + "00007" + "00001" + y + y + "1225" +
                  "1. Weihnachtstag    " + "F" + "2  " + "x\r\n");
    EXPECT_TRUE(logged("Importdatei: " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Schema:MANDANT1 Lizenz:00007 Mandant:00001"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(left_open(), 0u);
}

// A holiday counts from the first moment of the previous year on: the last moment of the
// year before is left out, a day without a date too, and of two calendars with the same
// day each has its record. On the server the year texts the cursor was first written with
// select the same rows in the same order.
TEST_P(FtgTest, HolidaysFromTheFirstMomentOfThePreviousYear) {
    table("MANDANT1", "QVS133KA2", kCalendarColumns,
          {{"1", day(-2, "12-31 23:59:59"), "20"},
           {"2", day(-1, "01-01 00:00:00"), "20"},
           {"1", day(-1, "01-01 00:00:00"), "20"},
           {"1", std::nullopt, "20"},
           {"1", day(-1, "12-31 23:59:59"), "21"},
           {"1", day(0, "01-01 08:00:00"), "20"}});
    ASSERT_EQ(Fill_Ftg(ctx), 0);
    std::string expected;
    for (std::string_view terminal : {"T-Nord", "T-Sued"}) {
        const bool nord = terminal == "T-Nord";
        const char* neujahr = nord ? "Neujahrstag" : "Neujahr";
        expected += ftg_line(terminal, -1, "0101", neujahr, "N", "1") +
                    ftg_line(terminal, -1, "0101", neujahr, "N", "2") +
                    ftg_line(terminal, -1, "1231", "Tag der Deutschen Ei", "E", "1") +
                    ftg_line(terminal, 0, "0101", neujahr, "N", "1");
    }
    EXPECT_EQ(file(), expected);

    if (GetParam().dialect == Dialect::SqlServer) {
        const auto rows = [&](std::string_view text) {
            const CursorDecl decl{{text, text}, kFtg.columns, Variant::Diagnostic, 0};
            Cursor cursor(ctx.db, decl);
            std::vector<std::string> out;
            EXPECT_EQ(cursor.open("MANDANT1").code, 0);
            while (cursor.fetch().code == 0) {
                std::string row;
                for (std::size_t i = 0; i + 1 < kFtg.columns.size(); ++i) {
                    row += std::string(cursor.row().view(i)) + "|";
                }
                out.push_back(row + std::to_string(cursor.row().integer(7)));
            }
            cursor.close();
            return out;
        };
        const std::vector<std::string> own = rows(kFtg.query.sql_server);
        EXPECT_EQ(own.size(), 8u);
        EXPECT_EQ(own, rows(test::ftg_reference().query.sql_server));
    }
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(FtgTest, FailedDictionaryLookupKeepsTheDayTypeText) {
    table("MANDANT1", "QVS133KA2", kCalendarColumns, {{"1", day(0, "01-01"), "20"}});
    // Statements: 1 the tenant cursor, 2 the holiday cursor, 3 the first lookup.
    for (Op op : {Op::AllocStmt, Op::ExecDirect}) {
        odbc.reset();
        odbc.fail(op, 3);
        ASSERT_EQ(Fill_Ftg(ctx), 0);
        EXPECT_EQ(file(), ftg_line("T-Nord", 0, "0101", "Neujahr", "N", "1") +
                              ftg_line("T-Sued", 0, "0101", "Neujahr", "N", "1"));
        EXPECT_EQ(left_open(), 0u);
    }
}

// A text the dictionary failed to give is looked up again for the next holiday of its day
// type.
TEST_P(FtgTest, FailedDictionaryLookupIsTriedAgainForTheNextHoliday) {
    table("MANDANT1", "QVS133KA2", kCalendarColumns,
          {{"1", day(-1, "01-01"), "20"}, {"1", day(0, "01-01"), "20"}});
    // Statements: 1 the tenant cursor, 2 the holiday cursor, 3 T-Nord's first lookup.
    odbc.fail(Op::ExecDirect, 3);
    ASSERT_EQ(Fill_Ftg(ctx), 0);
    EXPECT_EQ(file(), ftg_line("T-Nord", -1, "0101", "Neujahr", "N", "1") +
                          ftg_line("T-Nord", 0, "0101", "Neujahrstag", "N", "1") +
                          ftg_line("T-Sued", -1, "0101", "Neujahr", "N", "1") +
                          ftg_line("T-Sued", 0, "0101", "Neujahr", "N", "1"));
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(FtgTest, CursorFailuresGiveTheirMessages) {
    table("MANDANT1", "QVS133KA2", kCalendarColumns,
          {{"1", day(0, "01-01"), "20"}, {"1", day(0, "12-25"), "12"}});
    // Fetch calls: 1 the tenants, 2 the holidays, then the lookups. Rows fetched: 1 the
    // tenant, 2 and 3 the holidays.
    const test::ExportFailure cases[] = {
        {Op::AllocStmt, 2, "Fehler in Fkt. SQLOpenFtg(). RC: -1"},
        {Op::ExecDirect, 2, "Fehler in Fkt. SQLOpenFtg(). RC: -1"},
        {Op::Fetch, 2, "Fehler in Fkt. SQLFetchFtg(). RC: -1"},
        {Op::FetchRow, 3, "Fehler in Fkt. SQLFetchFtg(). RC: -1"},
    };
    expect_export_failures(Fill_Ftg, cases);
}

TEST_P(FtgTest, DictionaryLookup) {
    struct Case {
        std::string key, field;
        int language;
        int rc;
        std::string text;  // "(unchanged)" stays as the caller set it
    };
    const Case cases[] = {
        {"12#", "TT2TXT", 2, 0, "Erster Weihnachtsfeiertag"},
        {"20#", "TT2TXT", 2, 0, "Neujahrstag"},  // trailing blanks removed
        {"12#", "TT2KRT", 1, 0, "W"},
        {"12#", "TT2TXT", 1, 100, "(unchanged)"},
        {"99#", "TT2TXT", 2, 100, "(unchanged)"},
    };
    for (const Case& c : cases) {
        std::string text = "(unchanged)";
        EXPECT_EQ(SQLGetFtgText(ctx.db, "MANDANT1", c.key, c.field, c.language, text).code, c.rc)
            << c.key << " " << c.field << " " << c.language;
        EXPECT_EQ(text, c.text);
    }
    // A failed fetch gives the native error code and leaves the text alone.
    odbc.reset();
    odbc.fail(Op::Fetch, 1);
    std::string text = "(unchanged)";
    EXPECT_EQ(SQLGetFtgText(ctx.db, "MANDANT1", "12#", "TT2TXT", 2, text).code,
              test::FaultyOdbc::kInjectedNative);
    EXPECT_EQ(text, "(unchanged)");
    EXPECT_EQ(left_open(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(FtgTest);

}  // namespace
}  // namespace zeklor
