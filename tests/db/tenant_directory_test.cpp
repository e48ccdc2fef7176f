/*
 * Checks the reading of the tenant table and the installed base version on every backend, with
 * real rows first and then with failures put into single ODBC steps. The functions report by code:
 * 0 for a row, 100 for none, and -1 or the driver's native code for a failure. The tests also pin
 * down what becomes of the caller's variable when no value arrives, and that no statement handle
 * stays open after a failure.
 */
#include "db/tenant_directory.h"

#include <gtest/gtest.h>

#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;
using test::Op;
using test::Row;

// Values go in by position, so their order must match SuiteDb::tenant_columns(). Mind that schema
// precedes kon in the parameters but follows it in the row.
Row tenant(const char* licence, const char* number, test::Value schema, const char* kon = "0",
           const char* site = "10115") {
    return {licence, number, "Firma", "0", "2024-01-02 03:04:05", "admin", kon, schema, site};
}

class TenantDirectoryTest : public DbTest {
  protected:
    // Of the four tenants the cursor may list two: 00002 has a NULL schema and 00003 has kon "1".
    // The trailing spaces of "MANDANT4  " show which reader trims.
    void SetUp() override {
        DbTest::SetUp();
        suite->create_tenant_table({tenant("00001", "00001", "MANDANT1"),
                                    tenant("00001", "00002", std::nullopt),
                                    tenant("00001", "00003", "MANDANT3", "1"),
                                    tenant("00002", "00004", "MANDANT4  ", "0", "42381")});
        suite->create_table("QVSYSTEM", "QVS110LIZ", {{"LIZPRD"}, {"LIZVER"}});
    }

    std::vector<TenantRow> list_tenants() {
        Cursor tenants(ctx.db, kTenantCursor);
        EXPECT_EQ(tenants.open().code, 0);
        std::vector<TenantRow> rows;
        TenantRow row;
        // The loop ends at any code but 0, so the check for 100 afterwards tells the end of the
        // rows from a failed fetch.
        int rc;
        while ((rc = SQLFetchQvs112Mnd(tenants, row, ctx.log).code) == 0) rows.push_back(row);
        EXPECT_EQ(rc, 100);
        tenants.close();
        return rows;
    }
};

TEST_P(TenantDirectoryTest, TenantCursorListsTenantsWithSchemaAndMndkonZeroUntrimmed) {
    std::vector<TenantRow> rows = list_tenants();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].tenant, "00001");
    EXPECT_EQ(rows[0].schema, "MANDANT1");
    EXPECT_EQ(rows[1].licence, "00002");
    EXPECT_EQ(rows[1].schema, "MANDANT4  ");
    EXPECT_EQ(rows[1].site, "42381");
}

// The two tenants of SetUp that fit are read first; the third fetch meets the schema of 25
// characters and must give -1 instead of a cut name.
TEST_P(TenantDirectoryTest, TenantWhoseValuesDoNotFitIsRefused) {
    suite->insert("QVSYSTEM", "QVS112MND", test::SuiteDb::tenant_columns(),
                  {tenant("00003", "00005", "SCHEMA_NAME_OF_25_CHARS__")});
    Cursor tenants(ctx.db, kTenantCursor);
    ASSERT_EQ(tenants.open().code, 0);
    TenantRow row;
    EXPECT_EQ(SQLFetchQvs112Mnd(tenants, row, ctx.log).code, 0);
    EXPECT_EQ(SQLFetchQvs112Mnd(tenants, row, ctx.log).code, 0);
    EXPECT_EQ(SQLFetchQvs112Mnd(tenants, row, ctx.log).code, -1);
    tenants.close();
    EXPECT_TRUE(
        logged("Mandantensatz zu lang fuer seine Felder (Lizenz '00003', Mandant '00005')"));
}

TEST_P(TenantDirectoryTest, GetSchemaTrimsAndLeavesTheFieldAloneWhenNotFound) {
    std::string schema = "unchanged";
    // The tenant number comes before the licence here, the reverse of tenant() above.
    EXPECT_EQ(SQLGetSchema(ctx.db, "00004", "00002", schema).code, 0);
    EXPECT_EQ(schema, "MANDANT4");
    schema = "unchanged";
    EXPECT_EQ(SQLGetSchema(ctx.db, "00004", "00001", schema).code, 100);
    EXPECT_EQ(schema, "unchanged");
    // As a plain value this text equals no tenant number, hence 100; read as SQL its OR could
    // match a row.
    EXPECT_EQ(SQLGetSchema(ctx.db, "00001' OR '1'='1", "00001", schema).code, 100);
    EXPECT_EQ(schema, "unchanged");
}

TEST_P(TenantDirectoryTest, GetSchemaFailures) {
    struct Case {
        Op op;
        int result;
    };
    // A failed execute gives -1 here, whereas SQLGetBaseVersion() passes on the native code for
    // the same step.
    for (Case c : {Case{Op::AllocStmt, -1}, Case{Op::ExecDirect, -1},
                   Case{Op::Fetch, test::FaultyOdbc::kInjectedNative}}) {
        odbc.reset();
        odbc.fail(c.op, 1);
        std::string schema = "unchanged";
        EXPECT_EQ(SQLGetSchema(ctx.db, "00001", "00001", schema).code, c.result);
        EXPECT_EQ(schema, "unchanged");
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

// The pattern "3633-001%" takes in 05.40 and 05.90 but not the 07.00 of 3633-002, so the first
// case gives 5.9. Starting at 42 proves that 0.0 is really written when no version is found.
TEST_P(TenantDirectoryTest, BaseVersionIsTheHighestInstalledVersionOrZero) {
    struct Case {
        std::vector<Row> rows;
        double expected;
    };
    const Case cases[] = {
        {{{"3633-001-01", "05.40"}, {"3633-001-02", "05.90"}, {"3633-002", "07.00"}}, 5.9},
        {{{"3633-001-01", std::nullopt}}, 0.0},
        {{{"4711", "09.00"}}, 0.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        suite->create_table("QVSYSTEM", "QVS110LIZ", {{"LIZPRD"}, {"LIZVER"}});
        suite->insert("QVSYSTEM", "QVS110LIZ", {{"LIZPRD"}, {"LIZVER"}}, c.rows);
        double version = 42;
        EXPECT_EQ(SQLGetBaseVersion(ctx.db, "3633-001%", version).code, 0);
        EXPECT_DOUBLE_EQ(version, c.expected);
    }
}

// The version keeps its 3.0 if allocation or execution fails but is already 0.0 when the fetch
// fails, so a caller must look at the code before using it.
TEST_P(TenantDirectoryTest, BaseVersionFailures) {
    struct Case {
        Op op;
        SQLINTEGER native;  // of the diagnostic record
        int result;
        double version;  // starting at 3.0
    };
    constexpr SQLINTEGER kNative = test::FaultyOdbc::kInjectedNative;
    // A failure whose native code is 0 still reads as a failure, never as 0.
    for (Case c : {Case{Op::AllocStmt, kNative, -1, 3.0},
                   Case{Op::ExecDirect, kNative, kNative, 3.0}, Case{Op::ExecDirect, 0, -1, 3.0},
                   Case{Op::Fetch, kNative, kNative, 0.0}, Case{Op::Fetch, 0, -1, 0.0}}) {
        odbc.reset();
        odbc.injected_native = c.native;
        odbc.fail(c.op, 1);
        double version = 3.0;
        EXPECT_EQ(SQLGetBaseVersion(ctx.db, "3633-001%", version).code, c.result);
        EXPECT_DOUBLE_EQ(version, c.version);
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

ZEKLOR_ON_EVERY_BACKEND(TenantDirectoryTest);

}  // namespace
}  // namespace zeklor
