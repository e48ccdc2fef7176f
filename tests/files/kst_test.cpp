#include "files/kst.h"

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

const std::vector<TableColumn> kKstColumns{
    {"KstNum"}, {"KstTxt"}, {"KstErf"}, {"KstApz"}, {"KstSta", ColumnType::Integer}};

// Fills the tenant columns by position. The leading 00007 is the licence that comes back as the
// third value of a cost centre line, and the schema decides which cost centre table belongs to the
// tenant.
Row tenant_row(const char* number, const char* schema) {
    return {"00007", number, "Firma", "0", std::nullopt, "admin", "0", schema, "10115"};
}

std::string kst_line(std::string_view number, std::string_view tenant, std::string_view apz,
                     std::string_view text, std::string_view by) {
    std::string line;
    format_record(kKstLayout, {number, tenant, "00007", apz, "", text, by}, line);
    return line;
}

class KstTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "kst.imp").string();
        suite->create_tenant_table(
            {tenant_row("00002", "MANDANT2"), tenant_row("00001", "MANDANT1")});
    }
    void cost_centres(const char* schema, const std::vector<Row>& rows) {
        suite->create_table(schema, "O1003KstStelle", kKstColumns);
        suite->insert(schema, "O1003KstStelle", kKstColumns, rows);
    }
    std::string file() const { return read_file(ctx.state.target_path); }
};

TEST_P(KstTest, ActiveCostCentresTenantByTenantEachBlockInNumberOrder) {
    cost_centres("MANDANT2", {
                                 {"B20", "Lager", "admin", "3", "0"},
                                 {"a15", "Einkauf", "admin", std::nullopt, "1"},
                                 {"A10", "Vertrieb", "admin", "1", std::nullopt},
                             });
    cost_centres("MANDANT1",
                 {
                     {"4711    ", "Werkstatt  ", "s.becker", "12  ", std::nullopt},
                     {"0815", "Verwaltung", "admin", "7", "0"},
                     {"0900", "aufgeloest", "admin", "1", "4"},
                     {"1000", "gesperrt", "admin", "1", "8"},
                     {std::string(40, '9'), std::string(40, 'T'), "admin", "1234567890", "2"},
                 });
    ASSERT_EQ(Fill_Kst(ctx), 0);
    // The tenants in the order of the tenant cursor; the tenant number before the licence.
    EXPECT_EQ(file(), kst_line("A10", "00002", "1", "Vertrieb", "admin") +
                          kst_line("a15", "00002", "", "Einkauf", "admin") +
                          kst_line("B20", "00002", "3", "Lager", "admin") +
                          kst_line("0815", "00001", "7", "Verwaltung", "admin") +
                          kst_line("4711", "00001", "12", "Werkstatt", "s.becker") +
                          kst_line(std::string(30, '9'), "00001", "1234567", std::string(30, 'T'),
                                   "admin"));
    // The layout itself, byte by byte: field 5 is seven blanks.
    EXPECT_EQ(kst_line("4711", "00001", "12", "Werkstatt", "s.becker"),
              "4711" + std::string(26, ' ') + "00001" + "00007" + "12     " + "       " +
                  "Werkstatt" + std::string(21, ' ') + "s.becker" + std::string(42, ' ') + "x\r\n");
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Schema:MANDANT1 Lizenz:00007 Mandant:00001"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(KstTest, FailuresGiveTheirMessagesAndCodes) {
    cost_centres("MANDANT2", {{"A", "a", "x", "1", "0"}, {"B", "b", "x", "1", "0"}});
    cost_centres("MANDANT1", {{"C", "c", "x", "1", "0"}});
    // Statements: 1 the tenant cursor, then one per tenant. Fetch calls: 1 the tenants, 2 the
    // cost centres of the first and 3 their end, 4 those of the second. Rows fetched: 1 and 2
    // the tenants, 3 and 4 the first tenant's cost centres, 5 the second's.
    const test::ExportFailure cases[] = {
        {Op::AllocStmt, 2, "Fehler in Fkt. SQL_Open_Kst(). RC: -1"},
        {Op::ExecDirect, 3, "Fehler in Fkt. SQL_Open_Kst(). RC: -1"},
        {Op::ExecDirect, 2, "Fehler in Fkt. SQL_Open_Kst(). RC: 99", SQL_NEED_DATA},
        {Op::FetchRow, 4, "Fehler in Fkt. SQL_Fetch_Kst(). RC: -1"},
        {Op::FetchRow, 5, "Fehler in Fkt. SQL_Fetch_Kst(). RC: -1"},
        {Op::Fetch, 4, "Fehler in Fkt. SQL_Fetch_Kst(). RC: -1"},
    };
    // ODBC defines SQL_NEED_DATA as 99, which is the code in the third message; the cases without
    // a fourth value report -1.
    expect_export_failures(Fill_Kst, cases);
}

ZEKLOR_ON_EVERY_BACKEND(KstTest);

}  // namespace
}  // namespace zeklor
