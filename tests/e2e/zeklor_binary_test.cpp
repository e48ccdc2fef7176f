// The built zeklor binary in a temporary workspace, against the SQLite test data source.
#include <gtest/gtest.h>

#include "files/mnd.h"
#include "run/run_control.h"
#include "support/db_test.h"
#include "support/process.h"
#include "support/suite_db.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::read_file;

// Runs the built program as a child process and judges it from outside: by exit code, standard
// output, standard error and the run log. The constructor prepares the settings and one tenant
// row, zeklor() starts the program, and logged() searches the log it left behind. The settings and
// the child's environment get the same key, so both uses must change together.
class ZeklorBinaryTest : public ::testing::Test {
  protected:
    static constexpr const char* kKey = "E2e-Key";
    ZeklorBinaryTest() : suite(test::test_backends()[0]) {
        workspace.write_settings("zeklor_test", "zeklor", "geheim", kKey);
        suite.create_tenant_table({{"00001", "00001", "Stadtwerke Nord", "0", "2023-07-04 09:05:01",
                                    "admin", "0", "MANDANT1", "10115"}});
    }
    test::ProcessResult zeklor(const std::vector<std::string>& args) {
        return test::run_program(ZEKLOR_BINARY, args, {{kCredentialKeyVariable, kKey}});
    }
    // Matches from a blank, such as the one after the time stamp, up to the CR LF. A line that
    // goes on after the text does not count, but a text that is only the tail of a longer line
    // does.
    bool logged(const std::string& text) const {
        return read_file(workspace.log()).find(" " + text + "\r\n") != std::string::npos;
    }

    test::Workspace workspace;
    test::SuiteDb suite;
};

TEST_F(ZeklorBinaryTest, WithoutArgumentsPrintsBannerAndUsageAndExits90) {
    test::ProcessResult r = zeklor({});
    EXPECT_EQ(r.exit_code, 90);
    EXPECT_EQ(r.out, banner_and_usage());
    EXPECT_EQ(r.err,
              "zeklor: Dateiname und Dateityp fehlen. Exit-Code 90 (falscher Aufruf; zeklor "
              "--help zeigt die Aufrufe)\n");
    EXPECT_FALSE(std::filesystem::exists(workspace.log()));
}

// The message is expected with a bare line feed here, where the log ends its lines with CR LF. The
// password from the settings must not show up in the console output either.
TEST_F(ZeklorBinaryTest, DebugModeWritesMessagesToTheConsoleOnly) {
    std::string target = workspace.out("mndstamm.imp").string();
    test::ProcessResult r = zeklor({target, "MND", "/D"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Import " + target + " fertig.\n"), std::string::npos);
    EXPECT_EQ(r.out.find("geheim"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(workspace.log()));
}

// The type is given as "xyz" and reported as 'XYZ', so the message shows the upper-case form, not
// the argument as typed.
TEST_F(ZeklorBinaryTest, UnknownTypeExits90WithItsLine) {
    test::ProcessResult r = zeklor({workspace.out("x.imp").string(), "xyz"});
    EXPECT_EQ(r.exit_code, 90);
    EXPECT_TRUE(logged("Error: Dateityp 'XYZ' ungueltig !"));
    // A wrong call says on standard error what was wrong, in one line.
    EXPECT_EQ(r.err,
              "zeklor: Error: Dateityp 'XYZ' ungueltig ! Exit-Code 90 (falscher Aufruf; zeklor "
              "--help zeigt die Aufrufe)\n");
}

// The helper programs answer --version and --help with 0, on standard output.
TEST(HelperProgramsTest, AnswerVersionAndHelpWithZero) {
    const std::vector<std::string> options[] = {{"--version"}, {"--help"}};
    for (const char* program : {ZEKLOR_CIPHER_BINARY, ZEKLOR_CHECK_BINARY}) {
        // The stem drops folder and extension, leaving the bare name the version line has to start
        // with.
        const std::string name = std::filesystem::path(program).stem().string();
        for (const std::vector<std::string>& args : options) {
            SCOPED_TRACE(name + " " + args[0]);
            const test::ProcessResult r = test::run_program(program, args);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            if (args[0] == "--version") {
                EXPECT_EQ(r.out, name + " " ZEKLOR_TEST_VERSION "\n");
            } else {
                EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos) << r.out;
            }
        }
    }
}

// The same run on every backend: on SQL Server through its texts, with the login of the data
// source (the SQLite driver takes any).
class ZeklorBinaryBackendTest : public ::testing::TestWithParam<test::Backend> {
  protected:
    static constexpr const char* kKey = "E2e-Key";
    // The members are initialised before this body runs, so user and password already hold their
    // final values when the settings are written.
    ZeklorBinaryBackendTest() : suite(GetParam()) {
        workspace.write_settings(GetParam().dsn, user, password, kKey);
        suite.create_tenant_table({{"00001", "00001", "Stadtwerke Nord", "0", "2023-07-04 09:05:01",
                                    "admin", "0", "MANDANT1", "10115"}});
    }
    bool logged(const std::string& text) const {
        return read_file(workspace.log()).find(" " + text + "\r\n") != std::string::npos;
    }

    const std::string user = GetParam().user.empty() ? "zeklor" : GetParam().user;
    // The fallback also keeps the secret check on the log meaningful: searching for an empty
    // password would match at position 0 and fail the test.
    const std::string password = GetParam().password.empty() ? "geheim" : GetParam().password;
    test::Workspace workspace;
    test::SuiteDb suite;
};

// The type is passed in lower case, yet the log must name it 'MND'.
TEST_P(ZeklorBinaryBackendTest, WritesTheTenantFile) {
    std::string target = workspace.out("mndstamm.imp").string();
    test::ProcessResult r =
        test::run_program(ZEKLOR_BINARY, {target, "mnd"}, {{kCredentialKeyVariable, kKey}});
    EXPECT_EQ(r.exit_code, 0);
    std::string expected;
    // Of the nine values in the tenant row six reach the record, and the time loses its
    // separators: 2023-07-04 09:05:01 becomes 20230704090501. Comparing the whole file also rules
    // out a second record or stray bytes.
    format_record(kMndLayout, {"00001", "00001", "Stadtwerke Nord", "0", "20230704090501", "admin"},
                  expected);
    EXPECT_EQ(read_file(target), expected);
    EXPECT_TRUE(logged("Importdatei : " + target + " fuellen..."));
    EXPECT_TRUE(logged("Import " + target + " fertig."));
    EXPECT_TRUE(logged("Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"));
    std::string log = read_file(workspace.log());
    // The password, the key and the data source name must each be absent from the log of a
    // successful run.
    for (const std::string& secret : {password, std::string(kKey), GetParam().dsn}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

ZEKLOR_ON_EVERY_BACKEND(ZeklorBinaryBackendTest);

}  // namespace
}  // namespace zeklor
