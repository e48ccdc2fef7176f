// The clock of the tests (tests/CMakeLists.txt): where it is fixed, the embedded database and
// the processes a test starts see noon of the day it names, so no run crosses midnight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db/cursor.h"
#include "state/context.h"
#include "support/faulty_odbc.h"
#include "support/process.h"
#include "support/suite_db.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

constexpr Column kMomentColumns[] = {{20}};
constexpr LookupDecl kMomentLookup{
    {"SELECT CONVERT(varchar(19), getdate(), 120)", "SELECT datetime('now','localtime')"},
    kMomentColumns,
    0};

TEST(FixedClockTest, DatabaseAndChildProcessesSeeNoonOfTheTestDay) {
    const char* day = std::getenv("ZEKLOR_TEST_DAY");
    if (day == nullptr) GTEST_SKIP() << "the tests run on the real clock";
    const test::Backend backend = test::test_backends().front();  // the embedded one
    test::SuiteDb suite(backend);
    test::TempDir dir;
    test::FaultyOdbc odbc;
    Context ctx(odbc, [](std::chrono::milliseconds) {});
    ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
    ASSERT_EQ(ctx.db.dbConnect(backend.user, backend.password, backend.dsn).code, 0);
    RowRecord row(kMomentLookup.columns);
    ASSERT_EQ(run_lookup(ctx.db, kMomentLookup, {}, {}, row).step, LookupOutcome::Row);
    EXPECT_EQ(std::string(row.text(0)).substr(0, 13), std::string(day) + " 12");
    ctx.db.release_prepared();
    ctx.db.dbDisconnect();

    test::ProcessResult child = test::run_program("/bin/date", {"+%F %H"});
    EXPECT_EQ(child.out, std::string(day) + " 12\n");
}

}  // namespace
}  // namespace zeklor
