// The login never shows: with the built binary, a connection that fails and one that
// succeeds, each in normal and in debug mode, and neither the password, the user, the
// data-source name nor the credential key (nor the stored forms of the three values) may
// appear in the log (with the driver's diagnostics), on standard output or standard error. The
// values are distinctive so that no other text can contain them by chance. The interposer is
// preloaded only to skip the reconnect waits of a failing connection; Windows has none, and runs
// the cases that connect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "run/run_control.h"
#include "settings/cipher.h"
#include "state/deployment.h"
#ifdef _WIN32
#include "support/process.h"
#else
#include "support/odbc_interposer/interposed_run.h"
#endif
#include "support/suite_db.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::read_file;

constexpr const char* kDsn = "Dsn_Hj5Rw2";
constexpr const char* kUser = "Usr_Kq4Zt9";
constexpr const char* kPassword = "Pw#Vb8Lm3x";
constexpr const char* kKey = "Ky7$Np2";

struct CredentialCase {
    const char* name;
    bool reachable;  // the data source's database exists
    bool debug;
};

void PrintTo(const CredentialCase& c, std::ostream* os) {
    *os << c.name;
}

const CredentialCase kCases[] = {
    {"FailingConnection_Normal", false, false},
    {"FailingConnection_Debug", false, true},
    {"SucceedingConnection_Normal", true, false},
    {"SucceedingConnection_Debug", true, true},
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

class CredentialsTest : public ::testing::TestWithParam<CredentialCase> {
  protected:
    CredentialsTest() : suite(test::test_backends()[0]) {
        workspace.write_settings(kDsn, kUser, kPassword, kKey);
        suite.create_tenant_table({{"00001", "00001", "Stadtwerke Nord", "0", "2023-07-04 09:05:01",
                                    "admin", "0", "MANDANT1", "10115"}});
    }

    // A data source file of the child's own that names kDsn: the test's database, or one
    // that is not there. Under Wine the child's driver manager reads only the file named when
    // Wine started, so the data source is added to that one.
    std::filesystem::path data_sources(bool reachable) const {
        std::filesystem::path database =
            reachable ? test::process_data_sources().parent_path() / "suite.db"
                      : workspace.root() / "unreachable" / "suite.db";
        const std::string section = std::string("[") + kDsn +
                                    "]\nDriver=SQLite3\nDatabase=" + test::host_path(database) +
                                    "\nStepAPI=1\nNoCreat=1\n";
#ifdef _WIN32
        std::ofstream(test::process_data_sources(), std::ios::binary | std::ios::app) << "\n"
                                                                                      << section;
        return test::process_data_sources();
#else
        std::filesystem::path ini = workspace.root() / "odbc.ini";
        test::write_file(ini, section);
        return ini;
#endif
    }

    test::Workspace workspace;
    test::SuiteDb suite;
};

TEST_P(CredentialsTest, NeitherLoginNorKeyIsShown) {
    const CredentialCase& c = GetParam();
    std::vector<std::string> args{workspace.out("mndstamm.imp").string(), "MND"};
    if (c.debug) args.push_back("/D");
#ifdef _WIN32
    if (!c.reachable) GTEST_SKIP() << "no interposer to skip the five 60-second reconnect waits";
#endif
    const std::map<std::string, std::string> env{
        {kCredentialKeyVariable, kKey}, {"ODBCINI", test::host_path(data_sources(c.reachable))}};
#ifdef _WIN32
    test::ProcessResult r = test::run_program(ZEKLOR_BINARY, args, env);
#else
    test::ProcessResult r = test::run_interposed(ZEKLOR_BINARY, args, env);
#endif

    // The run said what happened, where its mode sends messages, so there is text to search.
    const std::string expected = c.reachable
                                     ? "Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"
                                     : "Datenbankverbindung fehlgeschlagen, Fehler: -1";
    EXPECT_EQ(r.exit_code, c.reachable ? kExitWritten : kExitNotWritten);
    const std::string log = read_file(workspace.log());
    EXPECT_NE((c.debug ? r.out : log).find(expected), std::string::npos) << r.out << log;

    // Standard error too: the line of a run that ends with 99 (debug mode has the console).
    EXPECT_EQ(r.err.empty(), c.reachable || c.debug) << r.err;
    const std::string shown = lower(r.out + r.err + log + read_file(workspace.old_log()));
    for (const std::string& secret :
         {std::string(kDsn), std::string(kUser), std::string(kPassword), std::string(kKey),
          EncryptHex(kDsn, kKey), EncryptHex(kUser, kKey), EncryptHex(kPassword, kKey)}) {
        EXPECT_EQ(shown.find(lower(secret)), std::string::npos) << secret << " in:\n" << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Connections, CredentialsTest, ::testing::ValuesIn(kCases),
                         [](const auto& credential_case) {
                             return std::string(credential_case.param.name);
                         });

}  // namespace
}  // namespace zeklor
