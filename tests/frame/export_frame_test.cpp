#include "frame/export_frame.h"

#include <gtest/gtest.h>

#include "support/db_test.h"

namespace zeklor {
namespace {

using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;

constexpr std::size_t kWidths[] = {5, 20};
constexpr RecordLayout kLayout{kWidths};

Row tenant(const char* number, const char* schema) {
    return {"00001", number, "Firma", "0", std::nullopt, "admin", "0", schema, "10115"};
}

// The tenant loop with a body that writes the current tenant and schema, failing on demand.
class TenantFrameTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "t.imp").string();
        suite->create_tenant_table(
            {tenant("00001", "MANDANT1"), tenant("00002", "MANDANT2"), tenant("00003", "MANDANT3")});
    }
    int run(int failing_tenant, BodyResult failure = BodyResult::Failed) {
        return run_tenant_export(ctx, FrameTexts{}, [&](Context& c) {
            if (std::stoi(c.state.tenant.tenant) == failing_tenant) return failure;
            c.out.write(kLayout, {c.state.tenant.tenant, c.state.current_schema});
            return BodyResult::Written;
        });
    }
    std::string line(std::string_view number, std::string_view schema) {
        std::string out;
        format_record(kLayout, {number, schema}, out);
        return out;
    }
};

TEST_P(TenantFrameTest, EveryTenantInTurnWithItsSchemaCurrent) {
    ASSERT_EQ(run(0), 0);
    EXPECT_EQ(read_file(ctx.state.target_path),
              line("00001", "MANDANT1") + line("00002", "MANDANT2") + line("00003", "MANDANT3"));
    EXPECT_TRUE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
    EXPECT_EQ(ctx.state.current_schema, "MANDANT3");  // kept after the loop
}

TEST_P(TenantFrameTest, SecondTenantFailingKeepsTheFirstAndEndsTheLoop) {
    for (BodyResult failure : {BodyResult::Failed, BodyResult::OpenFailed}) {
        std::filesystem::remove(dir / "zeklor.log");
        ASSERT_EQ(run(2, failure), 2);
        EXPECT_EQ(read_file(ctx.state.target_path), line("00001", "MANDANT1"));
        EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fehlgeschlagen."));
        EXPECT_FALSE(logged("Schema:MANDANT3 Lizenz:00001 Mandant:00003"));
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

TEST_P(TenantFrameTest, TenantCursorFailures) {
    struct Case {
        Op op;
        int nth;
        std::string message;
        bool closing;
        std::size_t records;
    };
    const Case cases[] = {
        {Op::ExecDirect, 1, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false, 0},
        {Op::AllocStmt, 1, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false, 0},
        {Op::FetchRow, 2, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true, 1},
        {Op::Fetch, 2, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true, 3},
    };
    for (const Case& c : cases) {
        odbc.reset();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(run(0), 2);
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        EXPECT_EQ(read_file(ctx.state.target_path).size(), c.records * kLayout.line_length());
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

TEST_P(TenantFrameTest, HostileSchemaFailsTheTenantsQueryNotAnother) {
    suite->create_tenant_table({tenant("00001", "MANDANT1"), tenant("00002", "X.T; SELECT 1 --")});
    suite->create_table("MANDANT1", "ITEMS", {{"NR"}});
    constexpr Column columns[] = {{6}};
    const CursorDecl decl{{"SELECT NR FROM %s.ITEMS", R"(SELECT NR FROM "%s.ITEMS")"}, columns,
                          Variant::Diagnostic, 0};
    int rc = run_tenant_export(ctx, FrameTexts{}, [&](Context& c) {
        Cursor cursor(c.db, decl);
        return read_cursor(c, cursor, {"Fehler in Fkt. SQLOpenX(). RC: %ld", "fetch %ld"}, {},
                           [](const RowRecord&) {});
    });
    EXPECT_EQ(rc, 2);
    EXPECT_TRUE(logged("Fehler in Fkt. SQLOpenX(). RC: -1"));
    EXPECT_TRUE(logged("Ungueltiger Schemaname 'X.T; SELECT 1 --': Abfrage nicht ausgefuehrt"));
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 2);  // the tenant cursor and MANDANT1's query only
}

ZEKLOR_ON_EVERY_BACKEND(TenantFrameTest);

}  // namespace
}  // namespace zeklor
