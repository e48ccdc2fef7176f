#include "db/cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "db/parameter_table.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;
using test::Op;

// A table of the test's own in the tenant schema MANDANT1.
class CursorTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        suite->create_table("MANDANT1", "ITEMS", columns);
        suite->insert("MANDANT1", "ITEMS", columns,
                      {{"1", "eins  ", "padded\t "},
                       {"2", std::nullopt, std::string(40, 'x')},
                       {"3", "O'Brien", "drei"}});
    }
    const std::vector<test::TableColumn> columns{{"NR", ColumnType::Integer}, {"NAME"}, {"NOTE"}};
};

// In order: a 4-byte integer, a text that the diagnostic variant trims, and a text without that
// mark. The size of a text field includes its terminating zero, so 31 leaves room for 30
// characters.
constexpr Column kItemColumns[] = {{4, false, true}, {21, true}, {31}};
// One query in two spellings: the first names a table within a schema, the second, for SQLite, a
// single quoted table name that contains the dot. ORDER BY matters, since the tests expect the
// rows in the order of NR.
constexpr QueryText kItems{"SELECT NR, NAME, NOTE FROM %s.ITEMS ORDER BY NR",
                           R"(SELECT NR, NAME, NOTE FROM "%s.ITEMS" ORDER BY NR)"};
const CursorDecl kPlainItems{kItems, kItemColumns, Variant::Plain, 0};
const CursorDecl kDiagItems{kItems, kItemColumns, Variant::Diagnostic, 0};

TEST_P(CursorTest, NullGivesEmptyFieldAndLongValueIsCutButCounts) {
    Cursor c(ctx.db, kPlainItems);
    ASSERT_EQ(c.open("MANDANT1").code, 0);
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.row().integer(0), 1);
    EXPECT_EQ(c.row().view(1), "eins  ");  // plain: nothing trimmed
    EXPECT_EQ(c.row().view(2), "padded\t ");
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.row().view(1), "");  // NULL after a row that had a value
    EXPECT_EQ(c.row().view(2), std::string(30, 'x'));
    EXPECT_TRUE(c.row().was_cut(2));
    EXPECT_FALSE(c.row().was_cut(1));
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.fetch().code, 100);
    EXPECT_EQ(c.close(), 0);
}

TEST_P(CursorTest, DiagnosticVariantTrimsOnlyTheMarkedFields) {
    Cursor c(ctx.db, kDiagItems);
    ASSERT_EQ(c.open("MANDANT1").code, 0);
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.row().view(1), "eins");
    EXPECT_EQ(c.row().view(2), "padded\t ");
    ASSERT_EQ(c.fetch().code, 0);
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.fetch().code, 100);
    EXPECT_EQ(c.close(), 0);
}

TEST_P(CursorTest, FetchOnANeverOpenedCursorFails) {
    for (const CursorDecl* decl : {&kPlainItems, &kDiagItems}) {
        Cursor c(ctx.db, *decl);
        EXPECT_EQ(c.fetch().code, -1);
        EXPECT_EQ(c.close(), 0);
    }
}

TEST_P(CursorTest, CursorsNestOnTheOneConnection) {
    Cursor outer(ctx.db, kPlainItems);
    Cursor inner(ctx.db, kDiagItems);
    ASSERT_EQ(outer.open("MANDANT1").code, 0);
    std::string seen;
    while (outer.fetch().code == 0) {
        seen += std::to_string(outer.row().integer(0)) + ":";
        ASSERT_EQ(inner.open("MANDANT1").code, 0);
        while (inner.fetch().code == 0) seen += std::to_string(inner.row().integer(0));
        inner.close();
        seen += " ";
    }
    outer.close();
    EXPECT_EQ(seen, "1:123 2:123 3:123 ");
    EXPECT_EQ(odbc.open_statements(), 0u);
}

// Cursors with values inside each other, each in turn the outermost: whichever way each
// takes its values (the embedded backend's parameter table or plain markers), every one
// reads its own.
TEST_P(CursorTest, CursorsWithValuesNestAndEachReadsItsOwn) {
    constexpr QueryText from{"SELECT NR, NAME, NOTE FROM %s.ITEMS WHERE NR >= ? ORDER BY NR",
                             R"(SELECT NR, NAME, NOTE FROM "%s.ITEMS" WHERE NR >= ? ORDER BY NR)"};
    const CursorDecl decl{from, kItemColumns, Variant::Diagnostic, 1};
    for (int round = 0; round < 2; ++round) {
        Cursor outer(ctx.db, decl);
        Cursor inner(ctx.db, decl);
        const Param two[] = {Param::integer(2)};
        ASSERT_EQ(outer.open("MANDANT1", two).code, 0);
        std::string seen;
        while (outer.fetch().code == 0) {
            const Param own[] = {Param::integer(outer.row().integer(0))};
            seen += std::to_string(outer.row().integer(0)) + ":";
            ASSERT_EQ(inner.open("MANDANT1", own).code, 0);
            while (inner.fetch().code == 0) seen += std::to_string(inner.row().integer(0));
            inner.close();
            seen += " ";
        }
        outer.close();
        EXPECT_EQ(seen, "2:23 3:3 ");
    }
    EXPECT_EQ(odbc.open_statements(), 0u);
    if (GetParam().dialect == Dialect::Sqlite) {
        EXPECT_EQ(odbc.calls(Op::ParameterTable), 3);  // created once, filled per outer open
    }
}

TEST(ParameterTableTest, MarkersOutsideQuotesReadTheTable) {
    struct Case {
        std::string_view text;
        std::string_view read;
    };
    const Case cases[] = {
        {"SELECT a FROM t WHERE b = ?",
         "SELECT a FROM t WHERE b = (SELECT v FROM temp.zeklor_params WHERE n = 1)"},
        {"WHERE x = '?' AND \"y?\" = ? OR z = ?",
         "WHERE x = '?' AND \"y?\" = (SELECT v FROM temp.zeklor_params WHERE n = 1) OR z = "
         "(SELECT v FROM temp.zeklor_params WHERE n = 2)"},
        {"WHERE a = 'it''s ?' AND b = ?",
         "WHERE a = 'it''s ?' AND b = (SELECT v FROM temp.zeklor_params WHERE n = 1)"},
        {"SELECT 1", "SELECT 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_parameters_from_table(c.text), c.read) << c.text;
    EXPECT_FALSE(writes_parameter_table("SELECT v FROM temp.zeklor_params"));
}

TEST_P(CursorTest, ValuesAreBoundNotPlacedInTheText) {
    constexpr QueryText query{"SELECT NR, NAME, NOTE FROM %s.ITEMS WHERE NAME = ?",
                              R"(SELECT NR, NAME, NOTE FROM "%s.ITEMS" WHERE NAME = ?)"};
    const CursorDecl decl{query, kItemColumns, Variant::Diagnostic, 1};
    Cursor c(ctx.db, decl);
    const Param params[] = {Param::text("O'Brien")};
    ASSERT_EQ(c.open("MANDANT1", params).code, 0);
    ASSERT_EQ(c.fetch().code, 0);
    EXPECT_EQ(c.row().integer(0), 3);
    EXPECT_EQ(c.fetch().code, 100);
    EXPECT_EQ(c.statement_text().find("O'Brien"), std::string::npos);
    c.close();
}

TEST_P(CursorTest, ExecutionErrorReleasesTheStatementInBothVariants) {
    constexpr QueryText missing{"SELECT NR, NAME, NOTE FROM %s.NO_SUCH_TABLE",
                                R"(SELECT NR, NAME, NOTE FROM "%s.NO_SUCH_TABLE")"};
    for (Variant variant : {Variant::Plain, Variant::Diagnostic}) {
        const CursorDecl decl{missing, kItemColumns, variant, 0};
        Cursor c(ctx.db, decl);
        const DbStatus opened = c.open("MANDANT1");
        EXPECT_EQ(opened.code, -1);
        EXPECT_FALSE(c.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
        // Either variant hands on what went wrong, read at the failed execution.
        EXPECT_EQ(opened.failure.step, DbStep::Execute);
        ASSERT_FALSE(opened.failure.empty());
        EXPECT_EQ(opened.failure.records[0].state.size(), 5u);
    }
}

TEST_P(CursorTest, InjectedFailuresFollowTheVariantRules) {
    struct Case {
        Op op;
        int nth;
        Variant variant;
        int open_rc;
        int fetch_rc;     // of the fetch after the first row of a successful open
        bool open_after;  // statement still held after the failing call
    };
    const Case cases[] = {
        {Op::AllocStmt, 1, Variant::Plain, -1, -1, false},
        {Op::AllocStmt, 1, Variant::Diagnostic, -1, -1, false},
        {Op::ExecDirect, 1, Variant::Plain, -1, -1, false},
        {Op::ExecDirect, 1, Variant::Diagnostic, -1, -1, false},
        {Op::FetchRow, 2, Variant::Plain, 0, -1, true},
        {Op::FetchRow, 2, Variant::Diagnostic, 0, -1, false},
    };
    for (const Case& c : cases) {
        odbc.reset();
        odbc.fail(c.op, c.nth);
        const CursorDecl decl{kItems, kItemColumns, c.variant, 0};
        Cursor cursor(ctx.db, decl);
        const DbStatus opened = cursor.open("MANDANT1");
        EXPECT_EQ(opened.code, c.open_rc);
        if (opened.ok()) {
            ASSERT_EQ(cursor.fetch().code, 0);
            const DbStatus fetched = cursor.fetch();
            EXPECT_EQ(fetched.code, c.fetch_rc);
            EXPECT_EQ(fetched.failure.step, DbStep::Fetch);
            EXPECT_EQ(fetched.failure.native, test::FaultyOdbc::kInjectedNative);
        } else if (c.op == Op::ExecDirect) {
            EXPECT_EQ(opened.failure.step, DbStep::Execute);
            EXPECT_EQ(opened.failure.native, test::FaultyOdbc::kInjectedNative);
        } else {
            EXPECT_EQ(opened.failure.step, DbStep::Allocate);
        }
        EXPECT_EQ(cursor.is_open(), c.open_after);
        EXPECT_EQ(cursor.close(), 0);
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

// A table of many rows, NR 1 to kManyRows: every seventh NAME is NULL, the others carry
// two trailing blanks; every fifth NOTE is 40 characters long, cut by its field of 31.
constexpr int kManyRows = 2100;
constexpr QueryText kManyUpTo{"SELECT NR, NAME, NOTE FROM %s.MANY WHERE NR <= ? ORDER BY NR",
                              R"(SELECT NR, NAME, NOTE FROM "%s.MANY" WHERE NR <= ? ORDER BY NR)"};

// Built piece by piece: GCC 12 falsely warns of a literal plus a temporary (-Wrestrict).
std::string with_number(std::string text, int nr) {
    return text.append(std::to_string(nr));
}
std::string many_name(int nr) {
    return with_number("n", nr);
}
std::string many_note(int nr) {
    return nr % 5 == 0 ? std::string(40, static_cast<char>('a' + nr % 26))
                       : with_number("note ", nr);
}

class BlockFetchTest : public CursorTest {
  protected:
    void SetUp() override {
        CursorTest::SetUp();
        std::vector<test::Row> rows;
        for (int nr = 1; nr <= kManyRows; ++nr) {
            std::optional<std::string> name;
            if (nr % 7 != 0) name = many_name(nr) + "  ";
            rows.push_back({std::to_string(nr), name, many_note(nr)});
        }
        suite->create_table("MANDANT1", "MANY", columns);
        suite->insert("MANDANT1", "MANY", columns, rows);  // one transaction
        odbc.reset();
    }

    // Reads rows 1..up_to through one cursor and checks each as a one-row fetch would give
    // it; returns the result that ended the reading and counts the rows read.
    DbStatus read_and_check(Cursor& c, Variant variant, int up_to, int& read) {
        const Param params[] = {Param::integer(up_to)};
        EXPECT_EQ(c.open("MANDANT1", params).code, 0);
        read = 0;
        DbStatus fetched;
        while ((fetched = c.fetch()).ok()) {
            const int nr = ++read;
            const RowRecord& row = c.row();
            const std::string name = nr % 7 == 0                      ? ""
                                     : variant == Variant::Diagnostic ? many_name(nr)
                                                                      : many_name(nr) + "  ";
            const bool as_one_row_fetch =
                row.integer(0) == nr && row.view(1) == name &&
                (row.reported_length(1) == SQL_NULL_DATA) == (nr % 7 == 0) &&
                row.view(2) == many_note(nr).substr(0, 30) && row.was_cut(2) == (nr % 5 == 0);
            if (!as_one_row_fetch) {
                ADD_FAILURE() << "row " << nr << ": " << row.integer(0) << " '" << row.view(1)
                              << "' '" << row.view(2) << "'";
                break;
            }
        }
        return fetched;
    }
};

TEST_P(BlockFetchTest, RowsComeOneByOneWhateverTheirRowsetsBring) {
    const int rowset = static_cast<int>(Rowset(kItemColumns).rows());
    ASSERT_GT(rowset, 50);
    ASSERT_LT(2 * rowset, kManyRows);
    for (Variant variant : {Variant::Plain, Variant::Diagnostic}) {
        for (int rows : {0, 1, 7, rowset - 1, rowset, rowset + 1, 2 * rowset + 3}) {
            SCOPED_TRACE(std::to_string(rows) + " rows");
            odbc.reset();
            const CursorDecl decl{kManyUpTo, kItemColumns, variant, 1};
            Cursor c(ctx.db, decl);
            int read = 0;
            EXPECT_EQ(read_and_check(c, variant, rows, read).code, 100);
            EXPECT_EQ(read, rows);
            EXPECT_EQ(c.fetch().code, 100);  // and again after the end
            // One call per rowset and one that finds the end.
            EXPECT_EQ(odbc.calls(Op::Fetch), (rows + rowset - 1) / rowset + 1);
            c.close();
        }
    }
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(BlockFetchTest, FailureAfterSomeRowsComesAfterThem) {
    const int rowset = static_cast<int>(Rowset(kItemColumns).rows());
    struct Case {
        Op op;
        int nth;
        int rows_before;
    };
    // A row of a rowset in error, and a fetch call failing as a whole after full rowsets.
    const Case cases[] = {
        {Op::FetchRow, 1, 0},
        {Op::FetchRow, 2, 1},
        {Op::FetchRow, rowset, rowset - 1},
        {Op::FetchRow, rowset + 1, rowset},
        {Op::FetchRow, rowset + 7, rowset + 6},
        {Op::Fetch, 1, 0},
        {Op::Fetch, 2, rowset},
        {Op::Fetch, 3, 2 * rowset},
    };
    for (Variant variant : {Variant::Plain, Variant::Diagnostic}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " call " + std::to_string(c.nth));
            odbc.reset();
            odbc.fail(c.op, c.nth);
            const CursorDecl decl{kManyUpTo, kItemColumns, variant, 1};
            Cursor cursor(ctx.db, decl);
            int read = 0;
            const DbStatus ended = read_and_check(cursor, variant, kManyRows, read);
            EXPECT_EQ(ended.code, -1);
            EXPECT_EQ(read, c.rows_before);
            // The failure of the call that met it, handed on after the rows before it.
            EXPECT_EQ(ended.failure.step, DbStep::Fetch);
            EXPECT_EQ(ended.failure.native, test::FaultyOdbc::kInjectedNative);
            if (variant == Variant::Diagnostic) {
                EXPECT_FALSE(cursor.is_open());
            } else {
                EXPECT_TRUE(cursor.is_open());
                EXPECT_EQ(cursor.fetch().code, -1);
            }
            EXPECT_EQ(cursor.close(), 0);
            EXPECT_EQ(odbc.open_statements(), 0u);
        }
    }
}

// A driver that marks every row of a rowset in error from the first text it cut: the cut is
// no error, whether the engine's wide fields or the driver cut the text; an error of the
// fetch beside it still is one.
TEST_P(BlockFetchTest, RowsMarkedInErrorAfterACutAreNoError) {
    // Row 2 longer than the wide field, row 5 longer than its field alone.
    const std::string longer(Rowset::kWideField + 44, 'w');
    std::vector<test::Row> rows;
    for (int nr = 1; nr <= 12; ++nr) {
        rows.push_back({std::to_string(nr), "x",
                        nr == 2   ? longer
                        : nr == 5 ? std::string(40, 'f')
                                  : with_number("n", nr)});
    }
    suite->create_table("MANDANT1", "CUTS", columns);
    suite->insert("MANDANT1", "CUTS", columns, rows);
    constexpr QueryText kCuts{"SELECT NR, NAME, NOTE FROM %s.CUTS WHERE NR <= ? ORDER BY NR",
                              R"(SELECT NR, NAME, NOTE FROM "%s.CUTS" WHERE NR <= ? ORDER BY NR)"};
    odbc.rows_in_error_after_cut = true;
    for (bool real_error : {false, true}) {
        SCOPED_TRACE(real_error ? "with an error in row 4" : "cuts alone");
        odbc.reset();
        if (real_error) odbc.fail(Op::FetchRow, 4);
        const CursorDecl decl{kCuts, kItemColumns, Variant::Diagnostic, 1};
        Cursor c(ctx.db, decl);
        const Param params[] = {Param::integer(12)};
        ASSERT_EQ(c.open("MANDANT1", params).code, 0);
        std::string notes;
        DbStatus fetched;
        while ((fetched = c.fetch()).ok()) {
            notes += c.row().view(2).substr(0, 1);
            if (c.row().integer(0) == 2) {
                EXPECT_EQ(c.row().view(2), longer.substr(0, 30));
                EXPECT_TRUE(c.row().was_cut(2));
            }
        }
        EXPECT_EQ(fetched.code, real_error ? -1 : 100);
        // Which row of those marked holds the error is not told: it comes at the first.
        EXPECT_EQ(notes, real_error ? "n" : "nwnnfnnnnnnn");
        // The failure is named by the record beyond the cuts' warnings.
        EXPECT_EQ(fetched.failure.native, real_error ? test::FaultyOdbc::kInjectedNative : 0);
        c.close();
    }
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(BlockFetchTest, NestedCursorsEachReadTheirOwnRowsets) {
    const int rowset = static_cast<int>(Rowset(kItemColumns).rows());
    const CursorDecl outer_decl{kManyUpTo, kItemColumns, Variant::Plain, 1};
    const CursorDecl inner_decl{kManyUpTo, kItemColumns, Variant::Diagnostic, 1};
    Cursor outer(ctx.db, outer_decl);
    Cursor inner(ctx.db, inner_decl);
    const Param all[] = {Param::integer(rowset + 2)};
    ASSERT_EQ(outer.open("MANDANT1", all).code, 0);
    int outer_rows = 0;
    long inner_sum = 0;
    while (outer.fetch().code == 0) {
        ++outer_rows;
        EXPECT_EQ(outer.row().integer(0), outer_rows);
        // Each outer row reads the first (its number mod 4) rows again.
        const Param few[] = {Param::integer(outer_rows % 4)};
        ASSERT_EQ(inner.open("MANDANT1", few).code, 0);
        int expected = 0;
        while (inner.fetch().code == 0) {
            EXPECT_EQ(inner.row().integer(0), ++expected);
            inner_sum += inner.row().integer(0);
        }
        EXPECT_EQ(expected, outer_rows % 4);
        inner.close();
    }
    outer.close();
    EXPECT_EQ(outer_rows, rowset + 2);
    long want = 0;
    for (int nr = 1; nr <= rowset + 2; ++nr) want += (nr % 4) * (nr % 4 + 1) / 2;
    EXPECT_EQ(inner_sum, want);
    EXPECT_EQ(odbc.open_statements(), 0u);
}

// A driver that takes no rowset attributes: one row per fetch call, the same rows.
TEST_P(BlockFetchTest, DriverWithoutRowsetsGivesTheSameRows) {
    odbc.refuse_rowsets = true;
    const CursorDecl decl{kManyUpTo, kItemColumns, Variant::Diagnostic, 1};
    Cursor c(ctx.db, decl);
    int read = 0;
    EXPECT_EQ(read_and_check(c, Variant::Diagnostic, 40, read).code, 100);
    EXPECT_EQ(read, 40);
    EXPECT_EQ(odbc.calls(Op::Fetch), 41);
    c.close();
}

// Parameterised tests run only once their suite is instantiated, and a derived fixture is a suite
// of its own. The line for CursorTest does not cover this one.
ZEKLOR_ON_EVERY_BACKEND(BlockFetchTest);

TEST_P(CursorTest, DiagnosticOpenHandsOnOtherExecutionResults) {
    odbc.fail(Op::ExecDirect, 1, SQL_NEED_DATA);
    Cursor c(ctx.db, kDiagItems);
    EXPECT_EQ(c.open("MANDANT1").code, SQL_NEED_DATA);
    c.close();
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(CursorTest, HostileSchemaNeverReachesTheDatabase) {
    for (const std::string& schema : std::vector<std::string>{
             "X.T; SELECT 1 --", "MANDANT1\" --", "a'b", "x]y", "", "1ABC", std::string(21, 'A')}) {
        Cursor c(ctx.db, kPlainItems);
        EXPECT_EQ(c.open(schema).code, -1) << schema;
        EXPECT_EQ(odbc.calls(Op::ExecDirect), 0) << schema;
        EXPECT_EQ(odbc.calls(Op::AllocStmt), 0) << schema;
    }
    EXPECT_TRUE(log_text().find("Ungueltiger Schemaname 'X.T; SELECT 1 --': Abfrage nicht "
                                "ausgefuehrt") != std::string::npos);
}

constexpr Column kNameColumns[] = {{21, true}};
const LookupDecl kNameByNumber{
    {"SELECT NAME FROM %s.ITEMS WHERE NR = ?", R"(SELECT NAME FROM "%s.ITEMS" WHERE NR = ?)"},
    kNameColumns,
    1};

// A failed call's records are read once, where it fails, and come whole and in order with
// the result of the step: reading them twice upsets several drivers, and a record read again
// after others could name a failure it does not belong to.
TEST_P(CursorTest, FailureRecordsAreReadOnceAndHandedOnWithTheResult) {
    odbc.injected_diagnostics = {
        {"08S01", 10054, "link lost"}, {"01000", 0, "a warning"}, {"HY000", 7, "general error"}};
    struct Case {
        const char* what;
        Op op;
        int nth;
        DbStep step;
        std::function<DbStatus()> run;
    };
    const auto open_items = [this] {
        Cursor c(ctx.db, kDiagItems);
        return c.open("MANDANT1");
    };
    // The rows up to the failure come first (a row in error is the second of its rowset).
    const auto fetch_to_failure = [this] {
        Cursor c(ctx.db, kPlainItems);
        EXPECT_EQ(c.open("MANDANT1").code, 0);
        DbStatus fetched;
        while ((fetched = c.fetch()).ok()) {
        }
        return fetched;
    };
    const auto lookup = [this] {
        const Param one[] = {Param::integer(1)};
        RowRecord row(kNameByNumber.columns);
        return lookup_result(kNameByNumber,
                             run_lookup(ctx.db, kNameByNumber, "MANDANT1", one, row));
    };
    const Case cases[] = {
        {"cursor open", Op::ExecDirect, 1, DbStep::Execute, open_items},
        {"fetch call", Op::Fetch, 1, DbStep::Fetch, fetch_to_failure},
        {"row in error", Op::FetchRow, 2, DbStep::Fetch, fetch_to_failure},
        {"lookup preparation", Op::Prepare, 1, DbStep::Execute, lookup},
        {"lookup fetch", Op::Fetch, 1, DbStep::Fetch, lookup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.db.release_prepared();
        odbc.reset();
        odbc.fail(c.op, c.nth);
        const DbStatus status = c.run();
        EXPECT_NE(status.code, 0);
        EXPECT_EQ(status.failure.step, c.step);
        ASSERT_EQ(status.failure.records.size(), 3u);
        EXPECT_EQ(status.failure.records[0].state, "08S01");
        EXPECT_EQ(status.failure.records[2].message, "general error");
        EXPECT_EQ(status.failure.native, 10054);
        std::set<std::pair<SQLHANDLE, SQLSMALLINT>> asked;
        for (const auto& read : odbc.diagnostic_reads()) {
            EXPECT_TRUE(asked.insert(read).second) << "record " << read.second << " read again";
        }
        EXPECT_EQ(asked.size(), 4u);  // the three records and the end of them
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

TEST_P(CursorTest, LookupIsPreparedOnceAndRunAgainWithEachValue) {
    suite->create_table("MANDANT2", "ITEMS", columns);
    suite->insert("MANDANT2", "ITEMS", columns, {{"1", "one", ""}});
    struct Case {
        std::string schema;
        std::int32_t number;
        LookupOutcome::Step step;
        std::string name;
    };
    // The same statement serves the values in turn, a row or none, and a longer text after
    // a shorter one; another schema needs a statement of its own.
    const Case cases[] = {
        {"MANDANT1", 3, LookupOutcome::Row, "O'Brien"},
        {"MANDANT1", 1, LookupOutcome::Row, "eins"},
        {"MANDANT1", 9, LookupOutcome::NoData, ""},
        {"MANDANT1", 2, LookupOutcome::Row, ""},
        {"MANDANT2", 1, LookupOutcome::Row, "one"},
        {"MANDANT1", 3, LookupOutcome::Row, "O'Brien"},
    };
    for (const Case& c : cases) {
        const Param params[] = {Param::integer(c.number)};
        RowRecord row(kNameColumns);
        LookupOutcome outcome = run_lookup(ctx.db, kNameByNumber, c.schema, params, row);
        EXPECT_EQ(outcome.step, c.step) << c.schema << " " << c.number;
        EXPECT_EQ(row.view(0), c.name) << c.schema << " " << c.number;
    }
    EXPECT_EQ(odbc.calls(Op::Prepare), 3);  // MANDANT1, MANDANT2, MANDANT1 again
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 6);
    EXPECT_EQ(odbc.open_statements(), 1u);  // only the statement of the last schema is kept
    { PreparedScope end_of_export(ctx.db); }
    EXPECT_EQ(odbc.open_statements(), 0u);
}

// A statement that failed at any step is not kept, so the next lookup starts over and succeeds. A
// failed prepare counts as a call, which gives 2 in all; only a failed allocation gives 1, because
// that lookup never got as far as preparing.
TEST_P(CursorTest, FailedLookupReleasesItsStatementAndTheNextPreparesAgain) {
    struct Case {
        Op op;
        LookupOutcome::Step step;
        int prepares;  // in all, with the lookup after the failure
    };
    const Case cases[] = {
        {Op::AllocStmt, LookupOutcome::AllocFailed, 1},
        {Op::Prepare, LookupOutcome::ExecFailed, 2},
        {Op::ExecDirect, LookupOutcome::ExecFailed, 2},
        {Op::BindParameter, LookupOutcome::ExecFailed, 2},
        {Op::Fetch, LookupOutcome::FetchFailed, 2},
    };
    const Param params[] = {Param::integer(1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        odbc.reset();
        odbc.fail(c.op, 1);
        RowRecord row(kNameColumns);
        EXPECT_EQ(run_lookup(ctx.db, kNameByNumber, "MANDANT1", params, row).step, c.step);
        EXPECT_EQ(odbc.open_statements(), 0u);
        EXPECT_EQ(run_lookup(ctx.db, kNameByNumber, "MANDANT1", params, row).step,
                  LookupOutcome::Row);
        EXPECT_EQ(row.view(0), "eins");
        EXPECT_EQ(odbc.calls(Op::Prepare), c.prepares);
        // Drops the statement kept by the successful second lookup. Otherwise the next case would
        // reuse it, and a failure set for its allocation or prepare would not be met.
        ctx.db.release_prepared();
    }
}

TEST_P(CursorTest, KeptLookupsGoWithTheConnection) {
    const Param params[] = {Param::integer(1)};
    RowRecord row(kNameColumns);
    ASSERT_EQ(run_lookup(ctx.db, kNameByNumber, "MANDANT1", params, row).step, LookupOutcome::Row);
    ASSERT_EQ(odbc.open_statements(), 1u);
    ctx.db.dbDisconnect();
    EXPECT_EQ(odbc.open_statements(), 0u);
    ASSERT_EQ(ctx.db.dbConnect(GetParam().user, GetParam().password, GetParam().dsn).code, 0);
    EXPECT_EQ(run_lookup(ctx.db, kNameByNumber, "MANDANT1", params, row).step, LookupOutcome::Row);
    EXPECT_EQ(odbc.calls(Op::Prepare), 2);
}

const CursorDecl kItemsFrom{{"SELECT NR, NAME, NOTE FROM %s.ITEMS WHERE NR >= ? ORDER BY NR",
                             R"(SELECT NR, NAME, NOTE FROM "%s.ITEMS" WHERE NR >= ? ORDER BY NR)"},
                            kItemColumns,
                            Variant::Diagnostic,
                            1,
                            false,
                            false,
                            true};

// The numbers a prepared cursor gives from `from` on, read to its end and closed; the open's
// and last fetch's results in `open` and `end`.
std::vector<std::int32_t> numbers_from(Cursor& c, std::string_view schema, std::int32_t from,
                                       int& open, int& end) {
    const Param params[] = {Param::integer(from)};
    std::vector<std::int32_t> numbers;
    open = c.open(schema, params).code;
    end = open;
    while (open == 0 && (end = c.fetch().code) == 0) numbers.push_back(c.row().integer(0));
    c.close();
    return numbers;
}

// A prepared cursor is prepared on its first open in a schema and executed again with each
// open's values, by the same cursor or another one of its declaration; two open at once
// have a statement each; one whose fetch failed is released, and the next open prepares
// again. The end of the export or job releases what is kept.
TEST_P(CursorTest, PreparedCursorRunsAgainWithEachOpensValues) {
    suite->create_table("MANDANT2", "ITEMS", columns);
    suite->insert("MANDANT2", "ITEMS", columns, {{"7", "sieben", ""}});
    struct Case {
        std::string schema;
        std::int32_t from;
        std::vector<std::int32_t> numbers;
        int prepares;  // in all, after this open
    };
    const Case cases[] = {
        {"MANDANT1", 1, {1, 2, 3}, 1}, {"MANDANT1", 3, {3}, 1},    {"MANDANT1", 9, {}, 1},
        {"MANDANT2", 1, {7}, 2},       {"MANDANT1", 2, {2, 3}, 3},
    };
    odbc.reset();
    int open = 0, end = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema + " " + std::to_string(c.from));
        Cursor cursor(ctx.db, kItemsFrom);
        EXPECT_EQ(numbers_from(cursor, c.schema, c.from, open, end), c.numbers);
        EXPECT_EQ(end, SQL_NO_DATA);
        EXPECT_EQ(odbc.calls(Op::Prepare), c.prepares);
        EXPECT_EQ(odbc.open_statements(), 1u);  // kept for the last schema
    }
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 5);

    // One cursor open inside another of the same declaration.
    odbc.reset();
    {
        Cursor outer(ctx.db, kItemsFrom), inner(ctx.db, kItemsFrom);
        const Param from_two[] = {Param::integer(2)};
        ASSERT_EQ(outer.open("MANDANT1", from_two).code, 0);
        EXPECT_EQ(numbers_from(inner, "MANDANT1", 3, open, end), std::vector<std::int32_t>{3});
        ASSERT_EQ(outer.fetch().code, 0);
        EXPECT_EQ(outer.row().integer(0), 2);
        outer.close();
    }
    EXPECT_EQ(odbc.calls(Op::Prepare), 1);
    EXPECT_EQ(odbc.open_statements(), 1u);

    // A failed fetch: the statement goes, the next open prepares a new one.
    odbc.reset();
    odbc.fail(Op::Fetch, 1);
    Cursor cursor(ctx.db, kItemsFrom);
    EXPECT_TRUE(numbers_from(cursor, "MANDANT1", 1, open, end).empty());
    EXPECT_EQ(end, -1);
    EXPECT_EQ(odbc.open_statements(), 0u);
    EXPECT_EQ(numbers_from(cursor, "MANDANT1", 1, open, end), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(odbc.calls(Op::Prepare), 1);
    { PreparedScope end_of_job(ctx.db); }
    EXPECT_EQ(odbc.open_statements(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(CursorTest);

// Trailing blanks of the schema are dropped, a leading blank is refused, and 20 characters are the
// longest name accepted. A text without a marker is returned unchanged and the schema is not
// examined, so even "bad schema" passes there.
TEST(RenderQueryTest, SchemaGoesInPlaceOfEveryMarker) {
    struct Case {
        std::string_view text;
        std::string_view schema;
        bool ok;
        std::string_view rendered;
    };
    const Case cases[] = {
        {"SELECT a FROM %s.T, %s.U", "MANDANT1", true, "SELECT a FROM MANDANT1.T, MANDANT1.U"},
        {"SELECT a FROM %s.T", "MANDANT1   ", true, "SELECT a FROM MANDANT1.T"},
        {"SELECT a FROM QVSYSTEM.T", "", true, "SELECT a FROM QVSYSTEM.T"},
        {"SELECT a FROM QVSYSTEM.T", "bad schema", true, "SELECT a FROM QVSYSTEM.T"},
        {"SELECT a FROM %s.T", "_M2", true, "SELECT a FROM _M2.T"},
        {"SELECT a FROM %s.T", std::string_view("ABCDEFGHIJKLMNOPQRST"), true,
         "SELECT a FROM ABCDEFGHIJKLMNOPQRST.T"},
        {"SELECT a FROM %s.T", "ABCDEFGHIJKLMNOPQRSTU", false, ""},
        {"SELECT a FROM %s.T", "M1.T; DROP TABLE X --", false, ""},
        {"SELECT a FROM %s.T", "M\xe4", false, ""},
        {"SELECT a FROM %s.T", " M1", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(render_query(c.text, c.schema, out), c.ok) << c.schema;
        // The output is compared only on success; what it holds after a refusal is not part of the
        // contract tested here.
        if (c.ok) {
            EXPECT_EQ(out, c.rendered);
        }
    }
}

}  // namespace
}  // namespace zeklor
