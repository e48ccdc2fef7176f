/*
 * Drives run_tenant_export against a test database whose ODBC layer can be told to fail at a
 * chosen call. The frame reads the tenant table and hands its rows one by one to a body passed in
 * as a lambda; the body writes to ctx.out or reads a cursor of its own, and its BodyResult decides
 * whether the loop goes on. The tests then look at the return code, the target file, the log and
 * the number of open statements. The block test calls read_blocks directly, without the tenant
 * loop.
 */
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

// Only the number and the schema differ between tenants; std::nullopt stands for a NULL column.
Row tenant(const char* number, const char* schema) {
    return {"00001", number, "Firma", "0", std::nullopt, "admin", "0", schema, "10115"};
}

// The tenant loop with a body that writes the tenant it is handed and its schema, failing on
// demand.
class TenantFrameTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "t.imp").string();
        suite->create_tenant_table({tenant("00001", "MANDANT1"), tenant("00002", "MANDANT2"),
                                    tenant("00003", "MANDANT3")});
    }
    // Tenants are matched by numeric value, so run(2) fails at "00002", after "00001" has been
    // written. run(0) matches none of the fixture's tenants and lets the loop reach its end.
    int run(int failing_tenant, BodyResult failure = BodyResult::Failed) {
        return run_tenant_export(ctx, FrameTexts{}, [&](Context& c, const TenantRow& tenant) {
            if (std::stoi(tenant.tenant) == failing_tenant) return failure;
            c.out.write(kLayout, {tenant.tenant, tenant.schema});
            return BodyResult::Written;
        });
    }
    // Expected bytes come from the same layout and formatter the body's writes go by, padding and
    // line end included.
    std::string line(std::string_view number, std::string_view schema) {
        std::string out;
        format_record(kLayout, {number, schema}, out);
        return out;
    }
};

TEST_P(TenantFrameTest, EveryTenantInTurnWithItsSchema) {
    ASSERT_EQ(run(0), 0);
    EXPECT_EQ(read_file(ctx.state.target_path),
              line("00001", "MANDANT1") + line("00002", "MANDANT2") + line("00003", "MANDANT3"));
    EXPECT_TRUE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
}

// The first tenant's record was written, but a failed export leaves the file an earlier run
// left there as it was, and no cut one.
TEST_P(TenantFrameTest, SecondTenantFailingEndsTheLoopAndLeavesTheEarlierFile) {
    // Both failure results must end the same way. The log is removed and the earlier file written
    // anew each round, so that neither check can pass on what the first round left.
    for (BodyResult failure : {BodyResult::Failed, BodyResult::OpenFailed}) {
        std::filesystem::remove(dir / "zeklor.log");
        test::write_file(ctx.state.target_path, line("00009", "EARLIER"));
        ASSERT_EQ(run(2, failure), 2);
        EXPECT_EQ(test::read_file(ctx.state.target_path), line("00009", "EARLIER"));
        EXPECT_FALSE(std::filesystem::exists(temporary_path(ctx.state.target_path)));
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
        // Whether the closing "fehlgeschlagen" message is expected: not when the tenant cursor
        // fails to open, but when a fetch fails later.
        bool closing;
    };
    const Case cases[] = {
        {Op::ExecDirect, 1, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false},
        {Op::AllocStmt, 1, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false},
        {Op::FetchRow, 2, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true},  // after a record
        {Op::Fetch, 2, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true},     // after the rowset
    };
    for (const Case& c : cases) {
        // Reset first, then plan the fault, so that nth counts from the start of this case's run
        // and the previous fault is gone.
        odbc.reset();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(run(0), 2);
        EXPECT_TRUE(logged(c.message)) << log_text();
        // Compares both ways: the message must be there when closing is true and absent when it is
        // false.
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

// The first tenant's query runs on an empty table and succeeds. The second tenant's schema name
// must be turned down before any SQL is sent, which the log and the count of executions show
// together.
TEST_P(TenantFrameTest, HostileSchemaFailsTheTenantsQueryNotAnother) {
    suite->create_tenant_table({tenant("00001", "MANDANT1"), tenant("00002", "X.T; SELECT 1 --")});
    suite->create_table("MANDANT1", "ITEMS", {{"NR"}});
    constexpr Column columns[] = {{6}};
    // One query in two spellings: schema and table as separate names, or as a single quoted name
    // with a dot in it.
    const CursorDecl decl{{"SELECT NR FROM %s.ITEMS", R"(SELECT NR FROM "%s.ITEMS")"},
                          columns,
                          Variant::Diagnostic,
                          0};
    int rc = run_tenant_export(ctx, FrameTexts{}, [&](Context& c, const TenantRow& tenant) {
        Cursor cursor(c.db, decl);
        return read_cursor(c, cursor, tenant.schema,
                           {"Fehler in Fkt. SQLOpenX(). RC: %ld", "fetch %ld"}, {},
                           [](const RowRecord&) {});
    });
    EXPECT_EQ(rc, 2);
    EXPECT_TRUE(logged("Fehler in Fkt. SQLOpenX(). RC: -1"));
    EXPECT_TRUE(logged("Ungueltiger Schemaname 'X.T; SELECT 1 --': Abfrage nicht ausgefuehrt"));
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 2);  // the tenant cursor and MANDANT1's query only
}

TEST_P(TenantFrameTest, PrologueRunsAfterTheStartMessageAndBeforeTheTenantCursor) {
    // Starts at -1, so a prologue that is never called fails the check for 0 below.
    int executions_in_prologue = -1;
    bool started = false;
    int rc = run_tenant_export(
        ctx, FrameTexts{}, [](Context&, const TenantRow&) { return BodyResult::Written; },
        [&](Context&) {
            executions_in_prologue = odbc.calls(Op::ExecDirect);
            started = logged("Importdatei : " + ctx.state.target_path + " fuellen...");
        });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(executions_in_prologue, 0);
    // The body runs no query of its own, so the tenant cursor's is the only execution.
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 1);
}

// A step that fails on the second row ends the loop: no later row is read, the cursor is
// closed, the tenant counts as failed and no file stands under the target's name.
TEST_P(TenantFrameTest, FailingRecordStepEndsTheLoop) {
    suite->create_table("MANDANT1", "ITEMS", {{"NR"}});
    suite->insert("MANDANT1", "ITEMS", {{"NR"}}, {{"1"}, {"2"}, {"3"}});
    constexpr Column columns[] = {{6}};
    const CursorDecl decl{
        {"SELECT NR FROM %s.ITEMS ORDER BY NR", R"(SELECT NR FROM "%s.ITEMS" ORDER BY NR)"},
        columns,
        Variant::Diagnostic,
        0};
    std::vector<std::string> seen;
    int rc = run_tenant_export(ctx, FrameTexts{}, [&](Context& c, const TenantRow& tenant) {
        Cursor cursor(c.db, decl);
        return read_records(c, cursor, tenant.schema, {"open %ld", "fetch %ld"}, {},
                            [&](const RowRecord& row) {
                                // Kept before the failure check, so seen also holds the row that
                                // fails: "1" is written, "2" is seen but not written, and "3"
                                // would show up here if the loop read on.
                                seen.emplace_back(row.view(0));
                                if (seen.size() == 2) return false;
                                c.out.write(kLayout, {row.view(0), "r"});
                                return true;
                            });
    });
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fehlgeschlagen."));
    // MANDANT2 has no ITEMS table in this test; the loop must end before it gets there.
    EXPECT_FALSE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

// Rows kept a block at a time: every block handed over whole, the last one with what is left
// (none when the rows fill the blocks); a block step that fails ends the loop.
TEST_P(TenantFrameTest, BlocksOfRowsAreHandledInTurn) {
    constexpr Column columns[] = {{6}};
    const CursorDecl decl{
        {"SELECT NR FROM %s.ITEMS ORDER BY NR", R"(SELECT NR FROM "%s.ITEMS" ORDER BY NR)"},
        columns,
        Variant::Diagnostic,
        0};
    struct Case {
        int rows;
        std::size_t failing_block;  // 0: none
        std::vector<std::size_t> blocks;
        BodyResult result;
    };
    // With blocks of 2, five rows give 2, 2 and 1. Four rows give 2, 2 and a final empty block,
    // and no rows give just the empty one. When block 2 fails, no further block follows.
    const Case cases[] = {
        {5, 0, {2, 2, 1}, BodyResult::Written},
        {4, 0, {2, 2, 0}, BodyResult::Written},
        {0, 0, {0}, BodyResult::Written},
        {5, 2, {2, 2}, BodyResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        suite->create_table("MANDANT1", "ITEMS", {{"NR"}});
        std::vector<test::Row> rows;
        for (int i = 1; i <= c.rows; ++i) rows.push_back({std::to_string(i)});
        suite->insert("MANDANT1", "ITEMS", {{"NR"}}, rows);
        // The cursor is still alive when open statements are counted below, so read_blocks itself
        // has to close the statement, not the cursor's destructor.
        Cursor cursor(ctx.db, decl);
        std::vector<std::string> kept;
        std::vector<std::size_t> blocks;
        std::vector<std::string> handled;
        BodyResult result = read_blocks(
            ctx, cursor, "MANDANT1", {"open %ld", "fetch %ld"}, {}, 2,
            [&](const RowRecord& row) { kept.emplace_back(row.view(0)); },
            [&] {
                // The size is noted before the failure check, so the failing block is counted too.
                // blocks.size() is then at least 1, and a failing_block of 0 never matches.
                blocks.push_back(kept.size());
                if (blocks.size() == c.failing_block) return false;
                handled.insert(handled.end(), kept.begin(), kept.end());
                // Emptying the kept rows is this step's job: without it the second block would
                // show 4 rows instead of 2.
                kept.clear();
                return true;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(blocks, c.blocks);
        // On failure only the blocks before the failing one were handled, 2 rows each: failing at
        // block 2 leaves (2 - 1) * 2 = 2.
        EXPECT_EQ(handled.size(), c.failing_block == 0 ? static_cast<std::size_t>(c.rows)
                                                       : (c.failing_block - 1) * 2);
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

ZEKLOR_ON_EVERY_BACKEND(TenantFrameTest);

}  // namespace
}  // namespace zeklor
