// The built binary killed in the middle of an export, as a scheduler's time-out or a reboot
// kills it (SIGKILL), at a chosen fetch of one of its cursors; and the rename that puts a
// finished file under its name failing. The ODBC interposer does both without any hook in the
// tool. Nothing cut or empty may ever stand under the name of an interface or update file, and
// the next run must write the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "output/interface_file.h"
#include "run/run_control.h"
#include "state/deployment.h"
#include "support/demo_suite.h"
#include "support/odbc_interposer/interposed_run.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::read_file;

struct Export {
    const char* name;
    const char* type;  // the file type argument, or a job key
    bool selective;    // the target is the output folder
    // A text of the query of the cursor to kill the run in, found in no other query it sends.
    const char* cursor;
};

void PrintTo(const Export& e, std::ostream* os) {
    *os << e.name;
}

const Export kExports[] = {
    {"ClassFile", "bkl", false, "QVS301BKL"},            // one cursor
    {"CostCentreFile", "kst", false, "O1003KstStelle"},  // one cursor per tenant
    {"BalanceFile", "sld", false, "QVS113AWV"},          // the badges of each tenant
    // The reader authorisations of each control area: when the first is read, the badge,
    // class and time-zone update files already hold records.
    {"SelectiveJob", "DEMOJOB0000001", true, "Zeitbuchung_erlaubt"},
};

using Files = std::map<std::string, std::string>;

class KilledExportTest : public ::testing::TestWithParam<Export> {
  protected:
    static constexpr const char* kKey = "Kill-16";
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    KilledExportTest() { workspace.write_settings(test::kDemoDsn, "", "", kKey); }

    std::filesystem::path out() const { return workspace.root() / "out"; }
    std::string target() const {
        return GetParam().selective ? out().string() : (out() / "export.imp").string();
    }
    // Everything in the output folder, by name.
    Files files() const {
        Files found;
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            found[entry.path().filename().string()] = read_file(entry.path());
        }
        return found;
    }
    void empty_the_output_folder() const {
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            std::filesystem::remove_all(entry.path());
        }
    }
    test::ProcessResult run(std::map<std::string, std::string> env = {}) const {
        env[kCredentialKeyVariable] = kKey;
        env[test::kWaitLogVariable] = wait_log.string();
        return test::run_interposed(ZEKLOR_BINARY, {target(), GetParam().type}, env);
    }
    std::string log_text() const { return read_file(workspace.log()); }

    test::Workspace workspace;
    std::filesystem::path wait_log = workspace.root() / "waits";
};

bool temporary(const std::string& name) {
    return name.ends_with(".tmp");
}

// The empty lock file a killed run leaves for the next run to take.
bool lock_file(const std::string& name) {
    return name.ends_with(".lock");
}

TEST_P(KilledExportTest, KilledRunLeavesNoCutFileAndTheNextRunWritesItWhole) {
    const Export& e = GetParam();
    // The reference: a whole run, counting the fetches of the cursor.
    const std::filesystem::path count_file = workspace.root() / "fetches";
    test::ProcessResult clean_run =
        run({{test::kKillCursorVariable, e.cursor}, {test::kFetchCountVariable, count_file}});
    ASSERT_EQ(clean_run.exit_code, 0) << log_text();
    const Files clean = files();
    ASSERT_EQ(clean.size(), e.selective ? 5u : 1u);
    for (const auto& [name, bytes] : clean) {
        ASSERT_FALSE(temporary(name)) << name;
        ASSERT_FALSE(bytes.empty()) << name;
    }
    const long fetches = std::stol(read_file(count_file));
    ASSERT_GE(fetches, 2) << "the cursor is read too little to be killed after a record";

    // A cursor fetches a rowset of rows per call. The first fetch, the second (the first
    // rowset's records written), one in the middle and the last one, which finds no more
    // rows: the last record is written but the file not yet closed.
    std::set<long> kill_points{1L, 2L, std::max(1L, fetches / 2), fetches};
    for (long kill_at : kill_points) {
        SCOPED_TRACE("killed at fetch " + std::to_string(kill_at) + " of " +
                     std::to_string(fetches));
        empty_the_output_folder();
        test::ProcessResult killed = run({{test::kKillCursorVariable, e.cursor},
                                          {test::kKillAtFetchVariable, std::to_string(kill_at)}});
        ASSERT_EQ(killed.signal, SIGKILL) << "exit code " << killed.exit_code;

        // Under the files' own names nothing; what the run was writing stands under the
        // temporary name.
        const Files left = files();
        std::size_t temporaries = 0;
        for (const auto& [name, bytes] : left) {
            EXPECT_TRUE(temporary(name) || (lock_file(name) && bytes.empty()))
                << name << " left under its own name";
            if (name.starts_with("export.imp.") && temporary(name)) ++temporaries;
        }
        if (!e.selective) {
            EXPECT_EQ(temporaries, 1u);
        }

        // The next run removes the leftovers, its lock file too, and writes the whole files.
        test::ProcessResult next = run();
        EXPECT_EQ(next.exit_code, 0) << log_text();
        EXPECT_EQ(files(), clean);
    }
}

// A rename that fails is a failed write: logged with the file's name, result 1, nothing
// reported written; the next attempt writes the file. When every rename fails, the run ends
// with 99 and leaves nothing.
TEST_P(KilledExportTest, FailedRenameFailsTheAttempt) {
    const Export& e = GetParam();
    ASSERT_EQ(run().exit_code, 0) << log_text();
    const Files clean = files();
    // What the write message names: the target, or the first update file of the job.
    const std::string failed_file = e.selective ? target() + "//idstamm_upd.imp" : target();
    const std::string write_failed = " Schreiben der Datei " + failed_file + " fehlgeschlagen\r\n";
    const std::string closing = e.selective ? " Selektiver Import fehlgeschlagen.\r\n"
                                            : " Import " + target() + " fehlgeschlagen.\r\n";
    std::string type_text = e.type;
    for (char& ch : type_text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    empty_the_output_folder();
    std::filesystem::remove(workspace.log());
    std::filesystem::remove(wait_log);
    test::ProcessResult once = run({{test::kFailedRenamesVariable, "1"}});
    EXPECT_EQ(once.exit_code, kExitWritten);
    const std::string log = log_text();
    EXPECT_NE(log.find(write_failed), std::string::npos) << log;
    EXPECT_LT(log.find(write_failed), log.find(closing)) << log;
    EXPECT_EQ(test::recorded_waits(wait_log), std::vector<long long>{10'000});
    EXPECT_EQ(files(), clean);

    empty_the_output_folder();
    std::filesystem::remove(workspace.log());
    test::ProcessResult always = run({{test::kFailedRenamesVariable, test::kRefuseAlways}});
    EXPECT_EQ(always.exit_code, kExitNotWritten);
    EXPECT_NE(log_text().find(" Die Schnittstellendatei vom Dateityp '" + type_text +
                              "' konnte nicht erstellt werden!\r\n"),
              std::string::npos)
        << log_text();
    const std::string written =
        e.selective ? " Selektiver Import fertig.\r\n" : " Import " + target() + " fertig.\r\n";
    EXPECT_EQ(log_text().find(written), std::string::npos) << "reported written";
    EXPECT_EQ(log_text().find("wurde erstellt!"), std::string::npos) << "reported written";
    EXPECT_TRUE(files().empty()) << files().size() << " files left";
}

INSTANTIATE_TEST_SUITE_P(Exports, KilledExportTest, ::testing::ValuesIn(kExports),
                         [](const auto& export_case) {
                             return std::string(export_case.param.name);
                         });

}  // namespace
}  // namespace zeklor
