// Every exporter of the dispatch table, on a small demo suite database, with each ODBC step
// it takes made to fail in turn: the first call of a kind, then the second, and so on (past
// the first 30 calls of a kind, a sample). After every run the result must be a failure
// that was logged, with the interface file closed and no statement left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <ostream>
#include <set>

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
    // The file's rules ignore the result of a lookup (FTG's dictionary text): a failure
    // there may still give 0, but then with every record written.
    bool ignores_lookup_failures;
};

void PrintTo(const ExporterCase& c, std::ostream* os) { *os << c.code; }

// The calls of one kind to fail: every one of the first 30, then 20 spread evenly over the
// rest, and the last. Long files make thousands of calls of a kind, and their middle
// repeats what the first ones show.
std::vector<int> calls_to_fail(int count) {
    std::set<int> chosen;
    for (int n = 1; n <= std::min(count, 30); ++n) chosen.insert(n);
    if (count > 30) {
        for (int i = 1; i <= 20; ++i) chosen.insert(30 + (count - 30) * i / 20);
    }
    return {chosen.begin(), chosen.end()};
}

std::vector<ExporterCase> wired_exporters() {
    std::vector<ExporterCase> cases;
    for (const DispatchEntry& entry : default_dispatch().types) {
        if (entry.exporter) {
            cases.push_back({std::string(entry.code), entry.exporter, entry.code == "FTG"});
        }
    }
    return cases;
}

class FaultMatrixTest : public ::testing::TestWithParam<ExporterCase> {
protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    struct Outcome {
        int result;
        std::size_t records;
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
        std::string file = test::read_file(dir / "out.imp");
        Outcome outcome{result, static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')),
                        test::read_file(dir / "zeklor.log"), odbc.open_statements(),
                        ctx.out.is_open()};
        ctx.db.dbDisconnect();
        return outcome;
    }
};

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
        for (int nth : calls_to_fail(counts[op])) {
            ++cases;
            Outcome o = run(op, nth, odbc);
            std::string where = GetParam().code + " op " + std::to_string(static_cast<int>(op)) +
                                " call " + std::to_string(nth);
            if (o.result == 0 && GetParam().ignores_lookup_failures) {
                EXPECT_EQ(o.records, clean.records) << where;
            } else {
                EXPECT_NE(o.result, 0) << where;
                EXPECT_NE(o.log.find("Fehler"), std::string::npos) << where << "\n" << o.log;
            }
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
