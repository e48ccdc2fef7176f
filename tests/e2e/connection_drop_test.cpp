// The database going away in the middle of an export, with the built binary: the ODBC
// interposer lets a number of fetches through and then plays a broken connection (SQLSTATE
// 08S01) until a connect succeeds, refusing as many connects as the case says. Its sleeps
// return at once and are written down, so the real pauses of run control and of the
// reconnect are checked without waiting for them.
//
// The demo suite has three tenants, each with nine listed cost centres and ten badges.
// Fetches count from the start of the process; the first reads the base version. A cursor
// fetches its rows a rowset at a time: the cost-centre file then fetches 2 all tenants, 3
// the nine cost centres of the first, 4 their end, 5 and 6 those of the second, 7 and 8
// those of the third, 9 the end of the tenants. The badge master file fetches the badges of
// a tenant (3 and 4), then for the first block of them their BsvMap (5 and 6) and calendar
// and cost centre (7 and 8) by block lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "output/interface_file.h"
#include "run/run_control.h"
#include "state/deployment.h"
#include "state/update_files.h"
#include "support/db_test.h"
#include "support/demo_suite.h"
#include "support/odbc_interposer/interposed_run.h"
#include "support/suite_db.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::read_file;

struct DropCase {
    const char* name;
    const char* type;  // the file type argument
    int drop_after;    // fetches that go through before the connection breaks
    // The clean run's log lines, from its first, that the broken attempt logs too before the
    // failed fetch: the start line and the tenant lines up to the drop.
    std::size_t lines_before_drop;
    std::string fetch_error;  // what the exporter logs for the failed fetch
    int refused_connects;     // connects refused after the drop; kAlways: every one
};

constexpr int kAlways = -1;
// What run control and the reconnect must ask for, whatever the code's constants say.
constexpr long long kAttemptPauseMs = 10'000;
constexpr long long kReconnectWaitMs = 60'000;
constexpr long kReconnectAttempts = 5;
// The line after each failure report: the records the interposer's broken link and refused
// connects leave.
constexpr const char* kLinkFailure =
    "ODBC-Diagnose: SQLSTATE 08S01, nativer Code 10054: [zeklor test][ODBC interposer]"
    "Communication link failure";
constexpr const char* kConnectRefused =
    "ODBC-Diagnose: SQLSTATE 08001, nativer Code 53: [zeklor test][ODBC interposer]"
    "Unable to establish connection";
constexpr const char* kCostCentreFetch = "Fehler in Fkt. SQL_Fetch_Kst(). RC: -1";
constexpr const char* kTenantFetch = "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1";
// A lookup whose statement cannot be prepared gives -1.
const std::string kCalendarLookup = "Fehler in Fkt. SQLReadKstKal(). RC: -1";

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

const DropCase kCases[] = {
    // The connection breaks when the cost centres of the second tenant are fetched.
    {"InTheCostCentres_ReconnectAtOnce", "kst", 4, 3, kCostCentreFetch, 0},
    {"InTheCostCentres_ReconnectInTheThirdAttempt", "kst", 4, 3, kCostCentreFetch, 2},
    {"InTheCostCentres_NoReconnect", "kst", 4, 3, kCostCentreFetch, kAlways},
    // The tenant cursor's fetch after the last tenant fails, with no inner cursor open.
    {"InTheTenantCursor_ReconnectAtOnce", "kst", 8, 4, kTenantFetch, 0},
    {"InTheTenantCursor_NoReconnect", "kst", 8, 4, kTenantFetch, kAlways},
    // The block lookup of calendar and cost centre breaks; the first badge's own lookup
    // then fails on the broken connection, and the second attempt starts afresh.
    {"InABadgeLookup_ReconnectAtOnce", "idn", 6, 2, kCalendarLookup, 0},
};

// The texts of the log, without their time stamps ("YYYY-MM-DD HH:MM:SS ").
std::vector<std::string> logged_texts(const std::filesystem::path& log) {
    constexpr std::size_t kStamp = 20;
    std::string all = read_file(log);
    std::vector<std::string> texts;
    for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        std::string line = all.substr(start, end - start);
        texts.push_back(test::without_seconds(line.size() >= kStamp ? line.substr(kStamp) : line));
    }
    return texts;
}

std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

std::string announcement(long attempt) {
    return std::to_string(attempt) + ". Versuch zur Wiederherstellung der Datenbankverbindung!";
}

// Each case on the demo suite of every backend: on SQL Server, a copy of the SQLite one made
// once, read through the SQL Server texts with the data source's login.
class ConnectionDropTest : public ::testing::TestWithParam<std::tuple<DropCase, test::Backend>> {
  protected:
    static constexpr const char* kKey = "Drop-24";
    static void SetUpTestSuite() { test::make_demo_suite(3, 10); }

    ConnectionDropTest() {
        const test::Backend& backend = std::get<1>(GetParam());
        if (backend.dialect == Dialect::Sqlite) {
            // A user whose name the interposer's messages do not hold (the diagnostics' line
            // shows the login's values as <LOGIN> and the like).
            workspace.write_settings(test::kDemoDsn, "drop-user", "geheim", kKey);
        } else {
            static const bool copied = [&] {
                test::copy_demo_suite(backend);
                return true;
            }();
            (void)copied;
            workspace.write_settings(backend.dsn, backend.user, backend.password, kKey);
        }
    }

    test::Workspace workspace;
    std::string target = workspace.out("export.imp").string();
};

TEST_P(ConnectionDropTest, RunControlReconnectsAndRepeatsTheExport) {
    const DropCase& c = std::get<0>(GetParam());

    // The reference: the same export without the interposer.
    test::ProcessResult clean =
        test::run_program(ZEKLOR_BINARY, {target, c.type}, {{kCredentialKeyVariable, kKey}});
    ASSERT_EQ(clean.exit_code, 0);
    const std::string clean_file = read_file(target);
    const std::vector<std::string> clean_log = logged_texts(workspace.log());
    ASSERT_EQ(clean_log.size(), 7u) << "start, three tenants, done, closing message, summary";
    std::filesystem::remove(workspace.log());
    std::filesystem::remove(target);

    const std::filesystem::path wait_log = workspace.root() / "waits";
    // On SQL Server the connect's character set probe fetches once before the base version.
    const int probe_fetches = std::get<1>(GetParam()).dialect == Dialect::Sqlite ? 0 : 1;
    test::ProcessResult r = test::run_interposed(
        ZEKLOR_BINARY, {target, c.type},
        {{kCredentialKeyVariable, kKey},
         {test::kDropAfterFetchesVariable, std::to_string(c.drop_after + probe_fetches)},
         {test::kRefusedConnectsVariable,
          c.refused_connects == kAlways ? test::kRefuseAlways : std::to_string(c.refused_connects)},
         {test::kWaitLogVariable, wait_log.string()}});

    // The broken attempt, then the reconnect.
    std::vector<std::string> expected_log(
        clean_log.begin(), clean_log.begin() + static_cast<std::ptrdiff_t>(c.lines_before_drop));
    expected_log.push_back(c.fetch_error);
    expected_log.push_back(kLinkFailure);
    expected_log.push_back("Import " + target + " fehlgeschlagen.");
    const bool reconnects = c.refused_connects != kAlways;
    const long refused = reconnects ? c.refused_connects : kReconnectAttempts;
    std::vector<long long> expected_waits;
    for (long attempt = 1; attempt <= refused; ++attempt) {
        expected_log.push_back(announcement(attempt));
        expected_log.push_back("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: " +
                               std::to_string(attempt));
        expected_log.push_back(kConnectRefused);
        expected_waits.push_back(kReconnectWaitMs);
    }
    if (reconnects) {
        expected_log.push_back(announcement(refused + 1));
        expected_log.push_back("Die Verbindung zur Datenbank wurde wiederhergestellt!");
        // The second attempt runs whole, after the pause between attempts.
        expected_log.insert(expected_log.end(), clean_log.begin(), clean_log.end());
        expected_waits.push_back(kAttemptPauseMs);
    } else {
        expected_log.push_back(
            "Die Schnittstellendatei vom Dateityp '" + upper(c.type) +
            "' konnte auf Grund von DB-Verbindungproblemen nicht erstellt werden.");
        expected_log.push_back("Zusammenfassung: keine Datei geschrieben");
    }

    EXPECT_EQ(r.exit_code, reconnects ? kExitWritten : kExitNotWritten);
    EXPECT_EQ(logged_texts(workspace.log()), expected_log);
    EXPECT_EQ(test::recorded_waits(wait_log), expected_waits);
    if (reconnects) {
        EXPECT_EQ(read_file(target), clean_file);
    } else {
        // What the broken attempt wrote is not put under the target's name.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_FALSE(std::filesystem::exists(temporary_path(target)));
}

// A selective job whose connection breaks after its first writers have written (the badges
// read ahead for a block, the class's control areas and the plan files of the first row on
// the way): the attempt fails and leaves no update file, run control reconnects, and the
// second attempt, which reads the job afresh, leaves exactly the update files of a clean job.
TEST(ConnectionDropJobTest, TheJobIsRepeatedWholeAfterTheReconnect) {
    constexpr const char* kKey = "Drop-24";
    constexpr const char* kJob = "DEMOJOB0000001";
    test::make_demo_suite(3, 10);
    test::Workspace workspace;
    workspace.write_settings(test::kDemoDsn, "zeklor", "geheim", kKey);
    const std::filesystem::path out = workspace.out("job");
    std::filesystem::create_directories(out);
    const auto files = [&out] {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            found.emplace_back(entry.path().filename().string(), read_file(entry.path()));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(
        test::run_program(ZEKLOR_BINARY, {out.string(), kJob}, {{kCredentialKeyVariable, kKey}})
            .exit_code,
        0);
    const auto clean = files();
    ASSERT_EQ(clean.size(), 5u);
    for (const auto& [name, bytes] : clean) std::filesystem::remove(out / name);
    std::filesystem::remove(workspace.log());

    const std::filesystem::path wait_log = workspace.root() / "waits";
    test::ProcessResult r = test::run_interposed(ZEKLOR_BINARY, {out.string(), kJob},
                                                 {{kCredentialKeyVariable, kKey},
                                                  {test::kDropAfterFetchesVariable, "16"},
                                                  {test::kRefusedConnectsVariable, "0"},
                                                  {test::kWaitLogVariable, wait_log.string()}});
    EXPECT_EQ(r.exit_code, kExitWritten);
    const std::vector<std::string> log = logged_texts(workspace.log());
    const auto failed = std::find(log.begin(), log.end(), "Selektiver Import fehlgeschlagen.");
    ASSERT_NE(failed, log.end());
    // Writers had finished before the break: it came in the middle of the job.
    EXPECT_NE(std::find_if(log.begin(), failed,
                           [](const std::string& line) {
                               return line.starts_with("Import ") && line.ends_with(" fertig.");
                           }),
              failed);
    EXPECT_NE(std::find(failed, log.end(), "Die Verbindung zur Datenbank wurde wiederhergestellt!"),
              log.end());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Die Schnittstellendatei vom Dateityp '" + std::string(kJob) + "' wurde erstellt!");
    // The summary counts the records of the files the second attempt left.
    std::string summary = "Zusammenfassung: Datensaetze ";
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const std::string& name = kUpdateFiles[i].name;
        const auto file = std::find_if(clean.begin(), clean.end(),
                                       [&name](const auto& found) { return found.first == name; });
        ASSERT_NE(file, clean.end()) << name;
        summary += (i == 0 ? "" : ", ") + name + " " +
                   std::to_string(std::count(file->second.begin(), file->second.end(), '\n'));
    }
    EXPECT_EQ(log.back(), summary);
    EXPECT_EQ(files(), clean);
}

// On SQL Server the cost-centre cases: the badges of the badge file come in the order the
// server chooses, which may change between the clean and the broken run.
std::vector<std::tuple<DropCase, test::Backend>> drop_cases() {
    std::vector<std::tuple<DropCase, test::Backend>> cases;
    for (const test::Backend& backend : test::test_backends()) {
        for (const DropCase& c : kCases) {
            if (backend.dialect == Dialect::Sqlite || std::string(c.type) == "kst") {
                cases.emplace_back(c, backend);
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DropsConnection, ConnectionDropTest, ::testing::ValuesIn(drop_cases()),
                         [](const auto& case_info) {
                             const test::Backend& backend = std::get<1>(case_info.param);
                             std::string name = std::get<0>(case_info.param).name;
                             return backend.dialect == Dialect::Sqlite ? name
                                                                       : name + "_" + backend.name;
                         });

}  // namespace
}  // namespace zeklor
