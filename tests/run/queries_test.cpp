// Every query the tool sends, from the one list of them: each text of both dialects has as
// many markers as its declaration binds, puts the current schema only in front of table
// names, and is accepted by the database (SQLite always; the SQL Server texts in the SQL
// Server tier), the block queries included.
#include "run/queries.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/block_lookup.h"
#include "support/db_test.h"
#include "support/demo_suite.h"

namespace zeklor {
namespace {

// The markers of a text outside its quoted literals and names.
int markers(std::string_view text) {
    int count = 0;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            ++count;
        }
    }
    return count;
}

// What is wrong with a declared query: empty when nothing.
std::vector<std::string> query_faults(const DeclaredQuery& q) {
    std::vector<std::string> faults;
    const auto fault = [&](std::string_view dialect, const std::string& what) {
        faults.push_back(std::string(q.name) + " (" + std::string(dialect) + "): " + what);
    };
    // The tables named with the schema in each text, their names in lower case: the server
    // may read a table fewer times than SQLite does, but never another one.
    std::set<std::string> tables[2];
    const std::pair<std::string_view, std::string_view> texts[] = {
        {"SQL Server", q.query.sql_server}, {"SQLite", q.query.sqlite}};
    for (std::size_t d = 0; d < 2; ++d) {
        const auto [dialect, text] = texts[d];
        if (text.empty()) {
            fault(dialect, "no text");
            continue;
        }
        if (markers(text) != q.parameters) {
            fault(dialect, std::to_string(markers(text)) + " markers for " +
                               std::to_string(q.parameters) + " parameters");
        }
        // The schema goes in front of a table name only: " %s.T" on SQL Server, "\"%s.T\""
        // on SQLite. A "%s" anywhere else (a date format) would be replaced too.
        const std::string_view before = d == 1 ? "\"" : " ";
        for (std::size_t at = text.find("%s"); at != std::string_view::npos;
             at = text.find("%s", at + 2)) {
            if (text.substr(at + 2, 1) != "." || at < before.size() ||
                text.substr(at - before.size(), before.size()) != before) {
                fault(dialect, "the schema outside a table name at " + std::to_string(at));
                continue;
            }
            std::string name;
            for (std::size_t i = at + 3;
                 i < text.size() &&
                 (std::isalnum(static_cast<unsigned char>(text[i])) != 0 || text[i] == '_');
                 ++i) {
                name.push_back(
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
            }
            tables[d].insert(name);
        }
        if (text.find("%k") != std::string_view::npos ||
            text.find("%v") != std::string_view::npos) {
            fault(dialect, "a key left in the text");
        }
    }
    if (tables[0] != tables[1]) {
        fault("both", "the dialects name different tables");
    }
    return faults;
}

TEST(QueriesTest, EveryTextHasItsMarkersBothDialectsAndTheSchemaOnlyBeforeTables) {
    std::set<std::string_view> names;
    for (const DeclaredQuery& q : every_query()) {
        EXPECT_TRUE(names.insert(q.name).second) << q.name << " is listed twice";
        EXPECT_EQ(query_faults(q), std::vector<std::string>{}) << q.name;
    }
}

// The check finds each fault in a declaration made wrong on purpose.
TEST(QueriesTest, TheCheckFindsEachFault) {
    struct Case {
        DeclaredQuery query;
        std::string fault;
    };
    const Case cases[] = {
        {{"markers",
          {"SELECT a FROM %s.T WHERE k = ? AND j = ?", R"(SELECT a FROM "%s.T" WHERE k = ?)"},
          1},
         "markers (SQL Server): 2 markers for 1 parameters"},
        {{"quoted", {"SELECT a FROM T WHERE k = '?'", R"(SELECT a FROM "T" WHERE k = ?)"}, 1},
         "quoted (SQL Server): 0 markers for 1 parameters"},
        {{"missing", {"SELECT a FROM %s.T", ""}, 0}, "missing (SQLite): no text"},
        {{"date", {"SELECT a FROM %s.T", R"(SELECT strftime('%s', b) FROM "%s.T")"}, 0},
         "date (SQLite): the schema outside a table name at 17"},
        {{"tables", {"SELECT a FROM %s.T, %s.U", R"(SELECT a FROM "%s.T", "U")"}, 0},
         "tables (both): the dialects name different tables"},
        {{"key", {"SELECT a FROM %s.T WHERE k = %v", R"(SELECT a FROM "%s.T" WHERE k = ?)"}, 1},
         "key (SQL Server): a key left in the text"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = query_faults(c.query);
        EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end())
            << c.query.name << ": " << ::testing::PrintToString(faults);
    }
    // A read declared with a key that its lookup and its block both bind.
    static constexpr Column kColumns[] = {{10}};
    const KeyedRead read{{{.columns = "a",
                           .table = "%s.T",
                           .key = "k = %v",
                           .latest = "d",
                           .before = "d < %c",
                           .constant = "getdate()"},
                          {.columns = "a",
                           .table = R"("%s.T")",
                           .key = "k = %v",
                           .latest = "d",
                           .before = "d < %c",
                           .constant = "1"}},
                         kColumns};
    EXPECT_EQ(read.lookup().parameters, 2);
    EXPECT_EQ(query_faults({"read", read.lookup().query, read.lookup().parameters}),
              std::vector<std::string>{});
    const KeyedBlock block{&read};
    EXPECT_EQ(query_faults({"read", block.decl().query, block.decl().parameters}),
              std::vector<std::string>{});
    EXPECT_FALSE(query_faults({"read", read.lookup().query, read.lookup().parameters - 1}).empty());
}

// Every declaration of a query in the sources is in the list.
TEST(QueriesTest, TheListHoldsEveryDeclaration) {
    std::set<std::string> listed;
    for (const DeclaredQuery& q : every_query()) {
        const std::string name(q.name);
        listed.insert(name.substr(0, name.find(' ')));
    }
    const std::regex declaration(
        R"(^(?:const|constexpr) (?:CursorDecl|LookupDecl|KeyedRead|BlockQuery|KeyedBlock|KeyedCursor) (k\w+)\{)");
    std::set<std::string> declared;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZEKLOR_SOURCE_DIR)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, declaration)) declared.insert(m[1]);
        }
    }
    EXPECT_GT(declared.size(), 30u);  // the scan found the declarations
    for (const std::string& name : declared) EXPECT_TRUE(listed.contains(name)) << name;
    for (const std::string& name : listed) EXPECT_TRUE(declared.contains(name)) << name;
}

// Each text runs on the demo database in a tenant's schema, every value NULL.
class QueriesOnTheDatabaseTest : public test::DbTest {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(1, 3); }
    void SetUp() override {
        if (GetParam().dialect == Dialect::SqlServer) {
            test::copy_demo_suite(GetParam());
        }
        ASSERT_EQ(
            ctx.db
                .dbConnect(GetParam().user, GetParam().password,
                           GetParam().dialect == Dialect::Sqlite ? test::kDemoDsn : GetParam().dsn)
                .code,
            0);
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
    }
};

TEST_P(QueriesOnTheDatabaseTest, EveryTextRuns) {
    static constexpr Column kAnyColumn[] = {{2}};
    for (const DeclaredQuery& q : every_query()) {
        SCOPED_TRACE(q.name);
        const CursorDecl decl{q.query, kAnyColumn, Variant::Diagnostic, q.parameters};
        const std::vector<Param> nulls(static_cast<std::size_t>(q.parameters), Param::null_text());
        Cursor cursor(ctx.db, decl);
        const DbStatus opened = cursor.open("MANDANT1", nulls);
        ASSERT_EQ(opened.code, 0) << ctx.db.describe(opened.failure);
        DbStatus fetched;
        while ((fetched = cursor.fetch()).ok()) {
        }
        EXPECT_EQ(fetched.code, SQL_NO_DATA) << ctx.db.describe(fetched.failure);
        cursor.close();
    }
}

// On the embedded backend every block statement and keyed cursor searches each key's rows
// by the key's index: no table of the suite is scanned whole or indexed afresh for it (only
// what the statement makes itself is: the keys k and the arrays a, b that they come from,
// a cursor's rows d and b, the constants c, the latest rows m or mN, the reads' rows rN and
// the engine's subqueries of them), so it costs its keys' rows, however large the table.
TEST_P(QueriesOnTheDatabaseTest, BlockQueriesSearchEachKeysRows) {
    if (GetParam().dialect != Dialect::Sqlite) GTEST_SKIP() << "the plans of the embedded backend";
    static constexpr Column kPlanColumns[] = {{12}, {12}, {12}, {400}};
    static const std::regex kStep(R"(^(SCAN|SEARCH) (\S+)(.*)$)");
    static const std::regex kBlocksOwn(R"(^(a|b|d|k|c|m\d*|r\d+|\(subquery-\d+\))$)");
    std::size_t blocks = 0;
    for (const DeclaredQuery& q : every_query()) {
        if (q.kind != QueryKind::KeyedBlock && q.kind != QueryKind::KeyedCursor) continue;
        ++blocks;
        SCOPED_TRACE(q.name);
        const std::string text = "EXPLAIN QUERY PLAN " + std::string(q.query.sqlite);
        const CursorDecl decl{{text, text}, kPlanColumns, Variant::Diagnostic, q.parameters};
        const std::vector<Param> nulls(static_cast<std::size_t>(q.parameters), Param::null_text());
        Cursor cursor(ctx.db, decl);
        const DbStatus opened = cursor.open("MANDANT1", nulls);
        ASSERT_EQ(opened.code, 0) << ctx.db.describe(opened.failure);
        std::string plan;
        std::size_t tables_searched = 0;
        while (cursor.fetch().code == 0) {
            const std::string step(cursor.row().view(3));
            plan += step + "\n";
            std::smatch m;
            if (!std::regex_match(step, m, kStep) || step.ends_with("CONSTANT ROWS") ||
                step.ends_with("CONSTANT ROW") || std::regex_match(m[2].str(), kBlocksOwn)) {
                continue;
            }
            const bool searched_by_index = m[1] == "SEARCH" &&
                                           (m[3].str().starts_with(" USING INDEX ") ||
                                            m[3].str().starts_with(" USING COVERING INDEX ")) &&
                                           m[3].str().find("AUTOMATIC") == std::string::npos;
            if (m[2].str().starts_with("MANDANT1.")) tables_searched += searched_by_index;
            EXPECT_TRUE(searched_by_index || m[2] == "temp.zeklor_params") << step;
        }
        cursor.close();
        EXPECT_GT(tables_searched, 0u) << plan;
    }
    EXPECT_GT(blocks, 0u);
}

// On the server no block query or keyed cursor runs a subquery for every joined row: its
// plan, as the T-SQL engine shows it, has no subplan.
TEST_P(QueriesOnTheDatabaseTest, BlockQueriesRunNoSubqueryPerRowOnTheServer) {
    if (GetParam().dialect != Dialect::SqlServer) GTEST_SKIP() << "the server's plans";
    static constexpr Column kNoColumns[] = {{2}};
    const auto set_showplan = [&](const char* text) {
        const CursorDecl decl{{text, text}, kNoColumns, Variant::Diagnostic, 0};
        Cursor cursor(ctx.db, decl);
        const int rc = cursor.open().code;  // a statement without rows may give 100
        cursor.close();
        return rc == SQL_NO_DATA ? 0 : rc;
    };
    if (set_showplan("SET BABELFISH_SHOWPLAN_ALL ON") != 0) {
        GTEST_SKIP() << "this server shows no plans this way";
    }
    static constexpr Column kPlanColumns[] = {{2000}};
    std::size_t blocks = 0;
    for (const DeclaredQuery& q : every_query()) {
        if (q.kind != QueryKind::KeyedBlock && q.kind != QueryKind::KeyedCursor) continue;
        ++blocks;
        SCOPED_TRACE(q.name);
        const CursorDecl decl{q.query, kPlanColumns, Variant::Diagnostic, q.parameters};
        const std::vector<Param> nulls(static_cast<std::size_t>(q.parameters), Param::null_text());
        Cursor cursor(ctx.db, decl);
        const DbStatus opened = cursor.open("MANDANT1", nulls);
        EXPECT_EQ(opened.code, 0) << ctx.db.describe(opened.failure);
        std::string plan;
        while (cursor.fetch().code == 0) plan += std::string(cursor.row().view(0)) + "\n";
        cursor.close();
        // The plan of the block query follows those of the engine's own statements.
        const std::size_t own =
            plan.find(q.kind == QueryKind::KeyedCursor ? "Query Text: WITH b AS ("
                                                       : "Query Text: WITH k(n, v)");
        EXPECT_NE(own, std::string::npos) << plan;
        if (own != std::string::npos) {
            EXPECT_EQ(plan.find("SubPlan", own), std::string::npos) << plan.substr(own);
        }
    }
    EXPECT_EQ(set_showplan("SET BABELFISH_SHOWPLAN_ALL OFF"), 0);
    EXPECT_GT(blocks, 0u);
}

ZEKLOR_ON_EVERY_BACKEND(QueriesOnTheDatabaseTest);

}  // namespace
}  // namespace zeklor
