/*
 * Runs the function-code export, Fill_Fcd, against a test database and checks the file it writes,
 * its log and its behaviour when a database call fails. The fixture lists two tenants, and each
 * test then fills both tenants' code tables before the export runs. One test compares the whole
 * file with records built by fcd_line, the other makes one chosen database call fail per case.
 * Both run on every backend.
 */
#include "files/fcd.h"

#include <gtest/gtest.h>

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

const std::vector<TableColumn> kFcdColumns{
    {"FcdNum", ColumnType::Integer}, {"FcdKrt"}, {"FcdTxt"}, {"FcdTyp"}, {"FcdFcd"},
    {"FcdMap", ColumnType::Integer}};

Row tenant_row(const char* number, const char* schema) {
    return {"00007", number, "Firma", "0", std::nullopt, "admin", "0", schema, "10115"};
}

// The licence 00007 and tenant 00001 are fixed here, so it can only express records of the first
// tenant.
std::string fcd_line(std::string_view number, std::string_view krt, std::string_view text,
                     std::string_view type, std::string_view fcd) {
    std::string line;
    format_record(kFcdLayout, {"00007", "00001", number, krt, text, type, fcd}, line);
    return line;
}

class FcdTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "fcd.imp").string();
        suite->create_tenant_table(
            {tenant_row("00001", "MANDANT1"), tenant_row("00002", "MANDANT2")});
    }
    // Each row must follow the order of kFcdColumns, with FcdMap last. Both schemas in the tenant
    // table need this call, since the export reads them in turn.
    void function_codes(const char* schema, const std::vector<Row>& rows) {
        suite->create_table(schema, "qvs131fcd", kFcdColumns);
        suite->insert(schema, "qvs131fcd", kFcdColumns, rows);
    }
    std::string file() const { return read_file(ctx.state.target_path); }
};

TEST_P(FcdTest, MarkedFunctionCodesInNumberOrder) {
    // Only FcdMap 1 marks a code for export; 0 and NULL leave it out, as does the 2 in the second
    // tenant's row.
    function_codes("MANDANT1", {
                                   {"10", "U", "Urlaub", "1", "5", "1"},
                                   {"2", "K ", "Krank  ", "2  ", std::nullopt, "1"},
                                   {"3", "D", "Dienstgang", "3", "", "1"},
                                   {"4", "S", "Schulung", std::nullopt, "   ", "1"},
                                   {"5", "X", "nicht markiert", "1", "1", "0"},
                                   {"6", "Y", "ohne Markierung", "1", "1", std::nullopt},
                                   {"1", "GZ", std::string(60, 'G'), "12345", "-1", "1"},
                               });
    // A tenant without marked function codes contributes nothing.
    function_codes("MANDANT2", {{"1", "U", "Urlaub", "1", "5", "2"}});
    ASSERT_EQ(Fill_Fcd(ctx), 0);
    // Numbers sort by value, so 10 follows 4, where text order would put it before 2. A NULL,
    // empty or blank FcdFcd becomes "-9", a NULL type becomes blanks, and the 60 letters are cut
    // to 50.
    EXPECT_EQ(file(), fcd_line("1", "GZ", std::string(50, 'G'), "12345", "-1") +
                          fcd_line("2", "K", "Krank", "2", "-9") +
                          fcd_line("3", "D", "Dienstgang", "3", "-9") +
                          fcd_line("4", "S", "Schulung", "", "-9") +
                          fcd_line("10", "U", "Urlaub", "1", "5"));
    // The layout itself, byte by byte: "-9" and three blanks in columns 71-75.
    EXPECT_EQ(fcd_line("2", "K", "Krank", "2", "-9"),
              "00007"
              "00001"
              "2  "
              "K "
              "Krank" +
                  std::string(45, ' ') + "2    " + "-9   " + "x\r\n");
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    // Shows that the second tenant was visited although it added no record.
    EXPECT_TRUE(logged("Schema:MANDANT2 Lizenz:00007 Mandant:00002"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(FcdTest, FailuresGiveTheirMessagesAndCodes) {
    // Two codes here let the row fetch fail on the second, after one has already been read.
    function_codes("MANDANT1",
                   {{"1", "U", "Urlaub", "1", "5", "1"}, {"2", "K", "Krank", "2", "", "1"}});
    // Without a marked code here there would be no fifth row whose fetch could fail.
    function_codes("MANDANT2", {{"1", "U", "Urlaub", "1", "5", "1"}});
    // Fetch calls: 1 the tenants, 2 the codes of the first and 3 their end, 4 those of the
    // second. Rows fetched: 1 and 2 the tenants, 3 and 4 the first tenant's codes, 5 the
    // second's.
    const test::ExportFailure cases[] = {
        {Op::AllocStmt, 2, "Fehler in Fkt. SQLOpenFcd(). RC: -1"},
        {Op::ExecDirect, 3, "Fehler in Fkt. SQLOpenFcd(). RC: -1"},
        {Op::FetchRow, 4, "Fehler in Fkt. SQLFetchFcd(). RC: -1"},
        {Op::FetchRow, 5, "Fehler in Fkt. SQLFetchFcd(). RC: -1"},
        {Op::Fetch, 4, "Fehler in Fkt. SQLFetchFcd(). RC: -1"},
    };
    expect_export_failures(Fill_Fcd, cases);
}

ZEKLOR_ON_EVERY_BACKEND(FcdTest);

}  // namespace
}  // namespace zeklor
