// Base of the database tests: runs each test on every backend of test_backends(), with the
// tool's session connected through a fault injector over the real driver manager.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"
#include "support/faulty_file_system.h"
#include "support/faulty_odbc.h"
#include "support/suite_db.h"
#include "support/temp_dir.h"

namespace zeklor::test {

// A failure armed for one run of an export: the `nth` call of `op` gives `rc`.
struct ExportFailure {
    Op op;
    int nth;
    std::string message;  // the line the export must log
    SQLRETURN rc = SQL_ERROR;
};

// The log's texts without their time stamps ("YYYY-MM-DD HH:MM:SS ").
inline std::string without_stamps(const std::string& log) {
    std::string texts;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        texts += log.substr(std::min(at + 20, end), end - std::min(at + 20, end));
        at = end;
    }
    return texts;
}

// A log text as it reads without the seconds a run took: the summary after the closing
// message ("Zusammenfassung: ..., 3 s") loses its last part; any other text stays as it is.
inline std::string without_seconds(const std::string& text) {
    if (!text.starts_with("Zusammenfassung: ") || !text.ends_with(" s")) return text;
    const std::size_t seconds = text.rfind(", ");
    return seconds == std::string::npos ? text : text.substr(0, seconds);
}

// Whether anything stands under `path`, or under its temporary name.
inline bool file_or_temporary_exists(const std::string& path) {
    return std::filesystem::exists(path) || std::filesystem::exists(temporary_path(path));
}

class DbTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Runs `exporter` once for each case with its failure armed, over a file an earlier run
    // left at the target: the export gives 2, logs the case's line and the failed import,
    // leaves the earlier file as it was (none of the records it wrote before the failure)
    // and no temporary file, and leaves no statement open.
    void expect_export_failures(ExportResult (*exporter)(Context&),
                                std::span<const ExportFailure> cases) {
        for (const ExportFailure& c : cases) {
            SCOPED_TRACE(c.message + " at call " + std::to_string(c.nth));
            odbc.reset();
            odbc.fail(c.op, c.nth, c.rc);
            std::filesystem::remove(dir / "zeklor.log");
            write_file(ctx.state.target_path, "from an earlier run\r\n");
            EXPECT_EQ(exporter(ctx), 2);
            EXPECT_TRUE(logged(c.message)) << log_text();
            EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fehlgeschlagen."));
            EXPECT_EQ(read_file(ctx.state.target_path), "from an earlier run\r\n");
            EXPECT_FALSE(std::filesystem::exists(temporary_path(ctx.state.target_path)));
            EXPECT_FALSE(ctx.out.is_open());
            EXPECT_EQ(odbc.open_statements(), 0u);
        }
    }

    void SetUp() override {
        suite = std::make_unique<SuiteDb>(GetParam());
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        ASSERT_EQ(ctx.db.dbConnect(GetParam().user, GetParam().password, GetParam().dsn).code, 0);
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
    // Whether `text` was logged with `next` as the very next line.
    bool logged_followed_by(const std::string& text, const std::string& next) const {
        return without_stamps(log_text()).find(text + "\r\n" + next + "\r\n") != std::string::npos;
    }

    TempDir dir;
    std::unique_ptr<SuiteDb> suite;
    FaultyOdbc odbc;
    FaultyFileSystem file_system;
    Context ctx{odbc, [](std::chrono::milliseconds) {}, file_system};
};

#define ZEKLOR_ON_EVERY_BACKEND(Suite)                                         \
    INSTANTIATE_TEST_SUITE_P(                                                  \
        Backends, Suite, ::testing::ValuesIn(::zeklor::test::test_backends()), \
        [](const auto& backend_info) { return ::zeklor::test::backend_name(backend_info.param); })

}  // namespace zeklor::test
