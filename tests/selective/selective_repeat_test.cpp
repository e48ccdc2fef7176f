// A download job whose attempt fails in a late writer, repeated as run control repeats it, on
// the demo suite database with the real writers: the repeat leaves exactly the update files
// of a clean job, and the failed attempt leaves none of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "selective/selective_run.h"
#include "support/db_test.h"
#include "support/demo_suite.h"
#include "support/faulty_odbc.h"
#include "support/temp_dir.h"
#include "terminal/mgsst41p.h"

namespace zeklor {
namespace {

using test::Op;

constexpr const char* kJob = "DEMOJOB0000001";

class SelectiveRepeatTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    SelectiveRepeatTest() { std::filesystem::create_directory(out()); }

    std::filesystem::path out() const { return dir / "out"; }
    // Everything in the target directory, by name.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            found[entry.path().filename().string()] = test::read_file(entry.path());
        }
        return found;
    }
    // A process state of its own, connected to the demo database, the target the folder.
    void connect(Context& ctx) const {
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        ASSERT_EQ(ctx.db.dbConnect("", "", test::kDemoDsn).code, 0);
        ctx.state.target_path = out().string();
    }
    std::string log_text() const { return test::read_file(dir / "zeklor.log"); }

    test::TempDir dir;
};

TEST_F(SelectiveRepeatTest, RepeatAfterAFailedLateWriterLeavesACleanJobsFiles) {
    std::map<std::string, std::string> clean;
    int last_time_plans = 0;  // the execution of the last time-plan query of the job
    {
        test::FaultyOdbc odbc;
        Context ctx(odbc, [](std::chrono::milliseconds) {});
        connect(ctx);
        SelectiveWriters writers = default_selective_writers();
        writers[kMgsst41PUpdate] = [&odbc, &last_time_plans](Context& c, const TenantRow&,
                                                             std::string_view area) {
            const int before = odbc.calls(Op::ExecDirect);
            const ExportResult result = Fill_MGSST41P_Upd(c, area);
            if (odbc.calls(Op::ExecDirect) > before) last_time_plans = before + 1;
            return result;
        };
        ASSERT_EQ(Fill_SelAswDnl(ctx, kJob, writers), 0) << log_text();
        ctx.db.dbDisconnect();
        clean = files();
    }
    ASSERT_GT(last_time_plans, 0);
    ASSERT_EQ(clean.size(), 5u);
    for (const auto& [name, bytes] : clean) ASSERT_FALSE(bytes.empty()) << name;

    // An earlier job's files stand in the folder; the time plans of the job's last control
    // area read from the database fail after every update file has records.
    for (const auto& [name, bytes] : clean) test::write_file(out() / name, "of an earlier job\r\n");
    std::filesystem::remove(dir / "zeklor.log");
    test::FaultyOdbc odbc;
    Context ctx(odbc, [](std::chrono::milliseconds) {});
    connect(ctx);
    odbc.fail(Op::ExecDirect, last_time_plans);
    EXPECT_EQ(Fill_SelAswDnl(ctx, kJob), 2);
    EXPECT_NE(log_text().find(" Fehler in Fill_MGSST41P_Upd(). RC: 2\r\n"), std::string::npos)
        << log_text();
    EXPECT_NE(log_text().find(" Selektiver Import fehlgeschlagen.\r\n"), std::string::npos);
    // The earlier job's files stand as they were: the failed attempt published nothing.
    ASSERT_EQ(files().size(), clean.size());
    for (const auto& [name, bytes] : files()) EXPECT_EQ(bytes, "of an earlier job\r\n") << name;

    // The repeat, in the same process state as run control makes it.
    EXPECT_EQ(Fill_SelAswDnl(ctx, kJob), 0) << log_text();
    ctx.db.dbDisconnect();
    EXPECT_EQ(files(), clean);
}

// What a job keeps of its reads (the schema of each tenant, the control areas of each
// class, the plan records of each control area) gives the update files and the log of the
// job whose every row asks the database again: on the demo's jobs with badges sharing
// classes and control areas, a row without badge number, and a tenant the tenant table does
// not hold, which ends the job.
TEST_F(SelectiveRepeatTest, KeptReadsGiveTheFilesAndLogOfRowByRowReads) {
    for (const char* key : {"DEMOJOB0000001", "DEMOJOB0000002", "DEMOJOB0000003"}) {
        SCOPED_TRACE(key);
        std::map<std::string, std::string> outputs[2];
        std::string logs[2];
        int executions[2] = {0, 0};
        for (bool keep : {true, false}) {
            std::filesystem::remove_all(out());
            std::filesystem::create_directory(out());
            std::filesystem::remove(dir / "zeklor.log");
            test::FaultyOdbc odbc;
            Context ctx(odbc, [](std::chrono::milliseconds) {});
            connect(ctx);
            SelectiveLimits limits;
            limits.keep_reads = keep;
            ASSERT_EQ(Fill_SelAswDnl(ctx, key, default_selective_writers(), limits), 0)
                << log_text();
            ctx.db.dbDisconnect();
            outputs[keep] = files();
            logs[keep] = test::without_stamps(log_text());
            executions[keep] = odbc.calls(Op::ExecDirect);
            EXPECT_EQ(odbc.open_statements(), 0u);
            EXPECT_TRUE(ctx.state.job_reads.control_areas.empty());
        }
        EXPECT_EQ(outputs[true], outputs[false]);
        EXPECT_EQ(logs[true], logs[false]);
        EXPECT_FALSE(outputs[true].empty());
        if (std::string_view(key) == "DEMOJOB0000001") {
            // Its badges share control areas: those are read once.
            EXPECT_LT(executions[true], executions[false]);
        }
    }
}

// A job's statements are prepared once and executed again with each row's values: with the
// job's reads kept, no text reaches the database twice, while the statements run many
// times. Read again for every row, a text that names no tenant's schema is still prepared
// once; one that does is kept for one schema at a time, and the demo job's rows alternate
// tenants. The job's end releases them, so the next job on the same connection prepares
// its own and writes the same files.
TEST_F(SelectiveRepeatTest, StatementsArePreparedOncePerJob) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "reads kept" : "reads per row");
        test::FaultyOdbc odbc;
        Context ctx(odbc, [](std::chrono::milliseconds) {});
        connect(ctx);
        SelectiveLimits limits;
        limits.keep_reads = keep;
        std::map<std::string, std::string> outputs[2];
        int prepared[2] = {0, 0};
        for (int run = 0; run < 2; ++run) {
            std::filesystem::remove_all(out());
            std::filesystem::create_directory(out());
            odbc.reset();
            ASSERT_EQ(Fill_SelAswDnl(ctx, kJob, default_selective_writers(), limits), 0)
                << log_text();
            EXPECT_EQ(odbc.open_statements(), 0u);
            std::map<std::string, int> sent;
            for (const std::string& text : odbc.sent_texts()) ++sent[text];
            for (const auto& [text, times] : sent) {
                if (keep || text.find("MANDANT") == std::string::npos) {
                    EXPECT_EQ(times, 1) << text;
                }
            }
            prepared[run] = odbc.calls(Op::Prepare);
            EXPECT_GT(odbc.calls(Op::ExecDirect), prepared[run]);
            outputs[run] = files();
        }
        ctx.db.dbDisconnect();
        EXPECT_GT(prepared[0], 0);
        EXPECT_EQ(prepared[1], prepared[0]);
        EXPECT_EQ(outputs[1], outputs[0]);
        EXPECT_EQ(outputs[0].size(), 5u);
    }
}

}  // namespace
}  // namespace zeklor
