// Every exporter of the dispatch table, on a small demo suite database, with each ODBC step
// it takes made to fail in turn: the first call of a kind, then the second, and so on until
// a run passes with nothing injected. After every run the result must be a failure that was
// logged, with the interface file closed and no statement left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "run/context.h"
#include "run/dispatch.h"
#include "support/demo_suite.h"
#include "support/faulty_odbc.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

using test::FaultyOdbc;
using test::Op;

struct ExporterCase {
    std::string code;
    Exporter exporter;
};

std::vector<ExporterCase> wired_exporters() {
    std::vector<ExporterCase> cases;
    for (const DispatchEntry& entry : default_dispatch().types) {
        if (entry.exporter) cases.push_back({std::string(entry.code), entry.exporter});
    }
    return cases;
}

class FaultMatrixTest : public ::testing::TestWithParam<ExporterCase> {
protected:
    static void SetUpTestSuite() {
        suite_dir = new test::TempDir();
        test::make_demo_suite(suite_dir->path(), 2, 6);
    }
    static void TearDownTestSuite() { delete suite_dir; }

    struct Outcome {
        int result;
        std::string log;
        std::size_t open_statements;
        bool file_open;
    };

    // One run of the exporter in a fresh process state, with `fault` armed.
    Outcome run(Op op, int nth, FaultyOdbc& odbc) {
        test::TempDir dir;
        Context ctx(odbc, [](std::chrono::milliseconds) {});
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        EXPECT_EQ(ctx.db.dbConnect("", "", test::kDemoDsn), 0);
        ctx.state.target_path = (dir / "out.imp").string();
        odbc.reset();
        if (nth > 0) odbc.fail(op, nth);
        int result = GetParam().exporter(ctx);
        Outcome outcome{result, test::read_file(dir / "zeklor.log"), odbc.open_statements(),
                        ctx.out.is_open()};
        ctx.db.dbDisconnect();
        return outcome;
    }

    static test::TempDir* suite_dir;
};

test::TempDir* FaultMatrixTest::suite_dir = nullptr;

TEST_P(FaultMatrixTest, EveryInjectedFailureIsReportedAndLeavesNothingOpen) {
    const Op ops[] = {Op::AllocStmt, Op::BindParameter, Op::ExecDirect, Op::Fetch};
    FaultyOdbc odbc;
    Outcome clean = run(Op::Fetch, 0, odbc);
    ASSERT_EQ(clean.result, 0) << clean.log;
    std::map<Op, int> counts;
    for (Op op : ops) counts[op] = odbc.calls(op);
    ASSERT_GT(counts[Op::Fetch], 0);

    int cases = 0;
    for (Op op : ops) {
        for (int nth = 1; nth <= counts[op]; ++nth, ++cases) {
            Outcome o = run(op, nth, odbc);
            std::string where = GetParam().code + " op " + std::to_string(static_cast<int>(op)) +
                                " call " + std::to_string(nth);
            EXPECT_NE(o.result, 0) << where;
            EXPECT_NE(o.log.find("Fehler"), std::string::npos) << where << "\n" << o.log;
            EXPECT_EQ(o.open_statements, 0u) << where;
            EXPECT_FALSE(o.file_open) << where;
        }
    }
    RecordProperty("cases", cases);
}

INSTANTIATE_TEST_SUITE_P(Exporters, FaultMatrixTest, ::testing::ValuesIn(wired_exporters()),
                         [](const auto& exporter_info) { return exporter_info.param.code; });

}  // namespace
}  // namespace zeklor
