#include "selective/selective_run.h"

#include <gtest/gtest.h>

#include <map>

#include "db/block_lookup.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;
using test::Op;
using test::Row;

const std::vector<test::TableColumn> kJobColumns{{"DnlKey"},
                                                 {"DnlLfd", ColumnType::Integer},
                                                 {"DnlMnd"},
                                                 {"DnlLiz"},
                                                 {"DnlAsw"},
                                                 {"DnlKze", ColumnType::Integer},
                                                 {"DnlKzu", ColumnType::Integer},
                                                 {"DnlKmp", ColumnType::Integer},
                                                 {"DnlBkl"},
                                                 {"DnlSta", ColumnType::Integer},
                                                 {"DnlErf"}};

// The parameters do not follow the column order: licence comes last because it has a default, but
// it goes into the row before badge. The badge is a Value rather than text so that a test can pass
// std::nullopt for a row without one.
Row job(const char* key, const char* lfd, const char* tenant, test::Value badge,
        const char* licence = "00001") {
    return {key, lfd, tenant, licence, badge, "0", "0", "0", "", "0", "admin"};
}

// The driver with the writers replaced by recorders: each call is noted as "writer:arg",
// and a writer's result can be scripted.
class SelectiveRunTest : public DbTest {
  protected:
    // Fourteen characters, like the other job keys used below.
    static constexpr const char* kKey = "JOB00000000001";

    void SetUp() override {
        DbTest::SetUp();
        suite->create_tenant_table(
            {{"00001", "00001", "A", "0", std::nullopt, "x", "0", "MANDANT1", "10115"},
             {"00001", "00002", "B", "0", std::nullopt, "x", "0", "MANDANT2  ", "42381"}});
        suite->create_table("QVSYSTEM", "QvsAswDnl", kJobColumns);
        suite->create_table("QVSYSTEM", "QVS404ZBR", {{"ZBRZBK"}, {"ZBRZKO"}});
        suite->insert(
            "QVSYSTEM", "QVS404ZBR", {{"ZBRZBK"}, {"ZBRZKO"}},
            {{"0012", "K1"}, {"0012", "K1"}, {"0012", "K2  "}, {"00345", "K2"}, {"00345", "  "}});
        writers[kIdstammUpdate] = [this](Context& c, const TenantRow& t, std::string_view badge) {
            return note(c, t, "idn:" + std::string(badge));
        };
        writers[kAswBklUpdate] = [this](Context& c, const TenantRow& t, std::string_view badge) {
            classes = badge_classes[std::string(badge)];
            return note(c, t, "bkl:" + std::string(badge));
        };
        writers.classes = [this](const Context&) { return classes; };
        writers.clear_classes = [this](Context&) {
            if (!classes.empty()) calls.push_back("clear");
            classes.clear();
        };
        writers[kMgsst20PUpdate] = [this](Context& c, const TenantRow& t, std::string_view a) {
            return note(c, t, "20p:" + std::string(a));
        };
        writers[kMgsst35PUpdate] = [this](Context& c, const TenantRow& t, std::string_view a) {
            return note(c, t, "35p:" + std::string(a));
        };
        writers[kMgsst41PUpdate] = [this](Context& c, const TenantRow& t, std::string_view a) {
            return note(c, t, "41p:" + std::string(a));
        };
    }

    // Each call with the schema and tenant number its writer was handed.
    ExportResult note(Context&, const TenantRow& tenant, std::string call) {
        calls.push_back(call + "@" + tenant.schema + "/" + tenant.tenant);
        auto it = results.find(call);
        return it == results.end() ? kWritten : it->second;
    }
    void jobs(const std::vector<Row>& rows) {
        suite->insert("QVSYSTEM", "QvsAswDnl", kJobColumns, rows);
    }
    int run() { return Fill_SelAswDnl(ctx, kKey, writers, limits); }

    SelectiveWriters writers;
    SelectiveLimits limits;
    std::map<std::string, std::vector<std::string>> badge_classes{{"4711", {"0012"}},
                                                                  {"4712", {"0012", "00345"}}};
    std::vector<std::string> classes;
    std::vector<std::string> calls;
    std::map<std::string, ExportResult> results;
};

using Calls = std::vector<std::string>;

TEST_P(SelectiveRunTest, RowsInOrderWithEveryControlAreaOfEveryClass) {
    jobs({job(kKey, "2", "00002", "4712"), job(kKey, "1", "00001", "4711"),
          job("OTHERJOB000001", "0", "00001", "9999")});
    EXPECT_EQ(run(), 0);
    const Calls first = {"idn:4711@MANDANT1/00001", "bkl:4711@MANDANT1/00001"};
    Calls expected = first;
    for (const char* area : {"K1", "K2"}) {
        for (const char* w : {"20p:", "35p:", "41p:"}) {
            expected.push_back(std::string(w) + area + "@MANDANT1/00001");
        }
    }
    // The rows' control areas come in server order: compare the first row's block as a set.
    ASSERT_GE(calls.size(), expected.size());
    Calls first_row(calls.begin(), calls.begin() + static_cast<long>(expected.size()));
    std::sort(first_row.begin() + 2, first_row.end());
    std::sort(expected.begin() + 2, expected.end());
    EXPECT_EQ(first_row, expected);
    EXPECT_EQ(calls[expected.size()], "clear");
    // Second row: class 0012 (K1, K2) and 00345 (K2; the blank area is skipped): K2 twice.
    Calls second(calls.begin() + static_cast<long>(expected.size()) + 1, calls.end());
    EXPECT_EQ(std::count(second.begin(), second.end(), "35p:K2@MANDANT2/00002"), 2)
        << ::testing::PrintToString(second);
    EXPECT_EQ(std::count(second.begin(), second.end(), "35p:K1@MANDANT2/00002"), 1);
    EXPECT_EQ(second.back(), "clear");
    EXPECT_TRUE(logged("Selektiver Import fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(SelectiveRunTest, KeyWithoutRowsTouchesNothing) {
    jobs({job("OTHERJOB000001", "1", "00001", "4711")});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(calls.empty());
    // Said in the log, before the usual end: the key names no rows.
    EXPECT_TRUE(logged_followed_by("Download-Auftrag '" + std::string(kKey) +
                                       "' hat keine Zeilen: keine Updatedatei geschrieben",
                                   "Selektiver Import fertig."))
        << log_text();
}

TEST_P(SelectiveRunTest, EmptyBadgeWritesNothingButItsTenantIsLookedUp) {
    jobs({job(kKey, "1", "00002", std::nullopt), job(kKey, "2", "00001", "4711")});
    EXPECT_EQ(run(), 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "idn:4711@MANDANT1/00001");
    // An unknown tenant in a row without badge still stops the job: its lookup happened.
    suite->create_table("QVSYSTEM", "QvsAswDnl", kJobColumns);
    // Tenant 00009 is not in the tenant table. The second row is valid, so the empty call list
    // shows that the run stopped at the first one.
    jobs({job(kKey, "1", "00009", std::nullopt), job(kKey, "2", "00001", "4711")});
    calls.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(calls.empty());
}

// The first and third rows are alike, so a count of one instead of two proves that the row after
// the unknown tenant was not reached.
TEST_P(SelectiveRunTest, UnknownTenantEndsTheJobWithoutFailure) {
    jobs({job(kKey, "1", "00001", "4711"), job(kKey, "2", "00007", "4711"),
          job(kKey, "3", "00001", "4711")});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "idn:4711@MANDANT1/00001"), 1);
    EXPECT_TRUE(logged("Selektiver Import fertig."));
}

TEST_P(SelectiveRunTest, FailingWriterEndsTheRunWithItsResult) {
    struct Case {
        std::string failing;
        ExportResult result;
        std::string message;
        std::string not_called;  // a call that must not happen after the failure
    };
    const Case cases[] = {
        {"idn:4711", kNotOpened, "Fehler in Fill_IDSTAMM_Upd(). RC: 1", "bkl:4711@MANDANT1/00001"},
        {"bkl:4711", kQueryFailed, "Fehler in Fill_AswBkl_Upd(). RC: 2", "20p:K1@MANDANT1/00001"},
        {"20p:K1", kQueryFailed, "Fehler in Fill_MGSST20P_Upd(). RC: 2", "35p:K1@MANDANT1/00001"},
        {"35p:K1", kNotOpened, "Fehler in Fill_MGSST35P_Upd(). RC: 1", "41p:K1@MANDANT1/00001"},
        {"41p:K2", kListCannotGrow, "Fehler in Fill_MGSST41P_Upd(). RC: 3",
         "idn:4711@MANDANT2/00002"},
    };
    jobs({job(kKey, "1", "00001", "4711"), job(kKey, "2", "00002", "4711")});
    for (const Case& c : cases) {
        calls.clear();
        results = {{c.failing, c.result}};
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(run(), c.result) << c.failing;
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_TRUE(logged("Selektiver Import fehlgeschlagen."));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.not_called), 0) << c.failing;
        EXPECT_TRUE(classes.empty());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

TEST_P(SelectiveRunTest, DatabaseFailures) {
    struct Case {
        Op op;
        int nth;
        int result;
        std::string message;
        bool closing;
        std::size_t writer_calls;
    };
    // ExecDirect 1 is the job cursor, 2 the first schema lookup, 3 the first class's areas.
    // Fetch calls: 1 the job's rows, 2 their end, 3 the schema lookup, 4 the areas; rows
    // fetched: 1 and 2 the job's, 3 the first area.
    const Case cases[] = {
        {Op::AllocStmt, 1, 2, "Fehler in Fkt. SQLOpenQvsAswDnl(). RC: -1", false, 0},
        {Op::ExecDirect, 1, 2, "Fehler in Fkt. SQLOpenQvsAswDnl(). RC: 4711", false, 0},
        {Op::Fetch, 2, 2, "Fehler bei SQLOpenQvsAswDnl! RC: -1", true, 0},
        {Op::FetchRow, 2, 2, "Fehler bei SQLOpenQvsAswDnl! RC: -1", true, 0},
        {Op::ExecDirect, 2, 2, "Fehler bei der Funktion SQLGetSchema(). RC: -1", true, 0},
        {Op::ExecDirect, 3, 2, "Fehler bei SQLOpenQvsAswDnl! RC: 4711", true, 2},
        {Op::Fetch, 4, 2, "Fehler in SQLFetchZKOzurBKL(). RC: -1", true, 2},
        {Op::FetchRow, 3, 2, "Fehler in SQLFetchZKOzurBKL(). RC: -1", true, 2},
        // The second area in error: the first one's writers ran before.
        {Op::FetchRow, 4, 2, "Fehler in SQLFetchZKOzurBKL(). RC: -1", true, 5},
    };
    jobs({job(kKey, "1", "00001", "4711"), job(kKey, "2", "00001", "4711")});
    for (const Case& c : cases) {
        calls.clear();
        odbc.reset();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(run(), c.result) << c.message;
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Selektiver Import fehlgeschlagen."), c.closing) << c.message;
        std::size_t writers_called = static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [](const std::string& s) { return s != "clear"; }));
        EXPECT_EQ(writers_called, c.writer_calls) << c.message;
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

// A tenant's schema and a class's control areas are read once per job: the second row of
// the same tenant and class calls the same writers without asking the database again.
TEST_P(SelectiveRunTest, ReadsOfATenantAndAClassServeTheWholeJob) {
    jobs({job(kKey, "1", "00001", "4711"), job(kKey, "2", "00001", "4712"),
          job(kKey, "3", "00002", "4711")});
    odbc.reset();
    ASSERT_EQ(run(), 0) << log_text();
    // The job, two schemas, the areas of two classes.
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 5);
    const Calls first_row{"idn:4711@MANDANT1/00001", "bkl:4711@MANDANT1/00001",
                          "20p:K1@MANDANT1/00001",   "35p:K1@MANDANT1/00001",
                          "41p:K1@MANDANT1/00001",   "20p:K2@MANDANT1/00001",
                          "35p:K2@MANDANT1/00001",   "41p:K2@MANDANT1/00001"};
    ASSERT_GE(calls.size(), first_row.size() + 1);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 8), first_row);
    const Calls third_row{
        "idn:4711@MANDANT2/00002", "bkl:4711@MANDANT2/00002", "20p:K1@MANDANT2/00002",
        "35p:K1@MANDANT2/00002",   "41p:K1@MANDANT2/00002",   "20p:K2@MANDANT2/00002",
        "35p:K2@MANDANT2/00002",   "41p:K2@MANDANT2/00002",   "clear"};
    EXPECT_EQ(Calls(calls.end() - 9, calls.end()), third_row);
    EXPECT_TRUE(ctx.state.job_reads.schemas.empty());
}

// The look-ahead takes the badges of the rows ahead a block at a time, each badge once: a
// block ends inside a run of rows of one badge, and the rows after it come with the next
// block, read when the first of them is reached; every row still calls its writers in order.
TEST_P(SelectiveRunTest, LookAheadTakesEachBadgeOnceABlockAtATime) {
    std::vector<Row> rows;
    std::vector<std::string> numbers;
    // Built piece by piece: GCC 12 falsely warns of a literal plus a temporary (-Wrestrict).
    for (std::size_t i = 0; i + 1 < kBlockKeys; ++i) {
        numbers.push_back(std::string("B").append(std::to_string(i)));
    }
    numbers.insert(numbers.end(), {"BX", "BX", "BX", "BY", "BZ"});
    std::vector<std::string> lfd(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        lfd[i] = std::to_string(i + 1);
        rows.push_back(job(kKey, lfd[i].c_str(), "00001", numbers[i]));
    }
    jobs(rows);
    std::vector<std::vector<std::string>> badge_blocks, class_blocks;
    writers.read_badges = [&](Context&, const TenantRow& tenant,
                              std::span<const std::string> badges) {
        EXPECT_EQ(tenant.schema, "MANDANT1");
        badge_blocks.emplace_back(badges.begin(), badges.end());
    };
    writers.read_classes = [&](Context&, std::span<const std::string> badges) {
        class_blocks.emplace_back(badges.begin(), badges.end());
    };
    ASSERT_EQ(run(), 0) << log_text();
    ASSERT_EQ(badge_blocks.size(), 2u);
    EXPECT_EQ(badge_blocks[0].size(), kBlockKeys);
    EXPECT_EQ(badge_blocks[0].back(), "BX");
    EXPECT_EQ(badge_blocks[1], (std::vector<std::string>{"BY", "BZ"}));
    ASSERT_EQ(class_blocks.size(), 2u);
    EXPECT_EQ(class_blocks[0].size(), kBlockKeys);
    Calls badge_calls;
    for (const std::string& call : calls) {
        if (call.starts_with("idn:")) badge_calls.push_back(call.substr(4, call.find('@') - 4));
    }
    EXPECT_EQ(badge_calls, numbers);
}

// The class rows are the system's, the same for every tenant: one block takes the badges of
// the rows ahead whatever their tenants, even of tenants not yet looked up, while a tenant's
// badges are read with its own schema, once it is known.
TEST_P(SelectiveRunTest, ClassesOfABlockAreReadOnceForAllItsTenants) {
    jobs({job(kKey, "1", "00001", "A1"), job(kKey, "2", "00002", "B1"),
          job(kKey, "3", "00001", "A2"), job(kKey, "4", "00002", "B2"), job(kKey, "5", "00001", ""),
          job(kKey, "6", "00002", "A1")});
    std::vector<std::string> badge_blocks;
    std::vector<std::vector<std::string>> class_blocks;
    writers.read_badges = [&](Context&, const TenantRow& tenant,
                              std::span<const std::string> badges) {
        std::string block = tenant.schema + "/" + tenant.tenant + ":";
        for (const std::string& badge : badges) block += " " + badge;
        badge_blocks.push_back(block);
    };
    writers.read_classes = [&](Context&, std::span<const std::string> badges) {
        class_blocks.emplace_back(badges.begin(), badges.end());
    };
    ASSERT_EQ(run(), 0) << log_text();
    EXPECT_EQ(class_blocks, (std::vector<std::vector<std::string>>{{"A1", "A2", "B1", "B2"}}));
    EXPECT_EQ(badge_blocks,
              (std::vector<std::string>{"MANDANT1/00001: A1 A2", "MANDANT2/00002: B1 B2 A1"}));
}

TEST_P(SelectiveRunTest, JobListThatCannotGrowGivesThree) {
    jobs({job(kKey, "1", "00001", "4711"), job(kKey, "2", "00001", "4711")});
    // Two rows against a limit of one: the second row cannot be stored, and the job ends before
    // the first has been written.
    limits.max_job_rows = 1;
    EXPECT_EQ(run(), 3);
    EXPECT_TRUE(logged("Fehler Speicherallokierung in Fill_SelAswDnl()!"));
    EXPECT_FALSE(logged("Selektiver Import fehlgeschlagen."));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(SelectiveRunTest, HostileKeyAndBadgeAreValuesNotQueryText) {
    const char* hostile_badge = "4711'; DROP TABLE x --";
    jobs({job(kKey, "1", "00001", hostile_badge)});
    // Pasted into the query text, this key would close the literal and make the condition true for
    // the row inserted above.
    EXPECT_EQ(Fill_SelAswDnl(ctx, "X' OR '1'='1 -", writers, limits), 0);
    EXPECT_TRUE(calls.empty());  // no job has that key, and no query matched everything
    EXPECT_EQ(run(), 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], std::string("idn:") + hostile_badge + "@MANDANT1/00001");
}

// TEST_P bodies run only for the parameters their suite is instantiated with.
ZEKLOR_ON_EVERY_BACKEND(SelectiveRunTest);

}  // namespace
}  // namespace zeklor
