// Base of the database tests: runs each test on every backend of test_backends(), with the
// tool's session connected through a fault injector over the real driver manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "run/context.h"
#include "support/faulty_odbc.h"
#include "support/suite_db.h"
#include "support/temp_dir.h"

namespace zeklor::test {

class DbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        suite = std::make_unique<SuiteDb>(GetParam());
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        ASSERT_EQ(ctx.db.dbConnect(GetParam().user, GetParam().password, GetParam().dsn), 0);
    }
    void TearDown() override { ctx.db.dbDisconnect(); }

    // Statements still allocated once those kept for re-execution are released, as the end
    // of an export or of a selective job releases them.
    std::size_t left_open() {
        ctx.db.release_prepared();
        return odbc.open_statements();
    }

    std::string log_text() const { return read_file(dir / "zeklor.log"); }
    bool logged(const std::string& text) const {
        return log_text().find(" " + text + "\r\n") != std::string::npos;
    }

    TempDir dir;
    std::unique_ptr<SuiteDb> suite;
    FaultyOdbc odbc;
    Context ctx{odbc, [](std::chrono::milliseconds) {}};
};

#define ZEKLOR_ON_EVERY_BACKEND(Suite)                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                   \
                             ::testing::ValuesIn(::zeklor::test::test_backends()), \
                             [](const auto& backend_info) {                     \
                                 return ::zeklor::test::backend_name(backend_info.param); \
                             })

}  // namespace zeklor::test
