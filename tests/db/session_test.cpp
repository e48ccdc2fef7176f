/*
 * Runs the session's connect, disconnect and reconnect against a SQLite data source and checks
 * return codes, connection state and the exact log texts. Most tests write an encrypted settings
 * file, let dbConnectIni() read it with the key, and then make the ODBC layer fail at a chosen
 * step. Waits are not slept but noted in a list, which also gives a test the moment at which to
 * end a failure. The last test follows the driver's records from a failed cursor into the log and
 * onto the console. Log files are removed between cases where a text must come from the current
 * one.
 */
#include "db/session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/cursor.h"
#include "db/tenant_directory.h"
#include "state/context.h"
#include "support/db_test.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::FaultyOdbc;
using test::Op;
using test::read_file;

// The session against the SQLite test data source, with the settings file of a workspace.
class SessionTest : public ::testing::Test {
  protected:
    // Sets only the paths and the key. A test that connects through the settings file must first
    // write it, with the login it needs.
    SessionTest() : suite(test::test_backends()[0]) {
        ctx.log.set_paths(workspace.log().string(), workspace.old_log().string());
        ctx.deployment.settings_path = workspace.settings().string();
        ctx.deployment.credential_key = kKey;
    }
    static constexpr const char* kKey = "Key#123";

    std::string log_text() const { return read_file(workspace.log()); }

    test::Workspace workspace;
    test::SuiteDb suite;
    FaultyOdbc odbc;
    std::vector<milliseconds> pauses;
    // Declared after odbc and pauses because it uses both, and is destroyed before them. ctx.sleep
    // can be replaced later, which the reconnect test does.
    Context ctx{odbc, [this](milliseconds pause) { pauses.push_back(pause); }};
};

TEST_F(SessionTest, ConnectsWithTheStoredLoginAndKnowsTheDialect) {
    workspace.write_settings("zeklor_test", "zeklor", "s3cret-Passw0rd", kKey);
    ASSERT_EQ(ctx.db.dbConnectIni(ctx.deployment.settings_path, ctx.deployment.credential_key), 0);
    EXPECT_TRUE(ctx.db.connected());
    EXPECT_EQ(ctx.db.dialect(), Dialect::Sqlite);
    EXPECT_EQ(log_text(), "");
}

// A missing data source, an empty name and a wrong key must look the same from outside: -1 and one
// general line, with no hint of the login, the key or the data source.
TEST_F(SessionTest, FailedConnectIsLoggedWithoutAnyCredential) {
    struct Case {
        std::string dsn;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"no_such_dsn_here", kKey},  // the data source does not exist
        {"", kKey},                  // empty DATABASE value
        {"zeklor_test", "WrongK!"},  // wrong key: the DSN decrypts to garbage
    };
    for (const Case& c : cases) {
        // The file is written with kKey in the third case too; only the key handed to
        // dbConnectIni() differs there.
        workspace.write_settings(c.dsn, "zeklor-user", "s3cret-Passw0rd", kKey);
        EXPECT_EQ(ctx.db.dbConnectIni(ctx.deployment.settings_path, c.key), -1) << c.dsn;
        std::string log = log_text();
        EXPECT_NE(log.find(" Datenbankverbindung fehlgeschlagen, Fehler: -1\r\n"),
                  std::string::npos);
        // An empty string, such as the DSN of the second case, must not join this list: find()
        // reports it at position 0 of any text.
        for (const char* secret :
             {"s3cret-Passw0rd", "zeklor-user", "no_such_dsn_here", kKey, "WrongK!"}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    }
}

TEST_F(SessionTest, DisconnectTwiceAndConnectWithoutDisconnectAreHarmless) {
    ASSERT_EQ(ctx.db.dbConnect("", "", "zeklor_test").code, 0);
    ASSERT_EQ(ctx.db.dbConnect("", "", "zeklor_test").code, 0);
    EXPECT_EQ(ctx.db.dbDisconnect(), 0);
    EXPECT_EQ(ctx.db.dbDisconnect(), 0);
    EXPECT_FALSE(ctx.db.connected());
}

// Connecting again while connected ends the open connection before its handle is freed: a
// freed handle alone would leave the connection open on the server.
TEST(SessionConnectAgainTest, DisconnectsBeforeFreeingTheConnection) {
    // Notes the two calls in the order they arrive and passes them on, so the connection behaves
    // as usual. Only connection handles are noted on freeing; statement and environment handles
    // would upset the comparison. The member calls hides the call counter of the same name in
    // FaultyOdbc.
    struct RecordingOdbc : FaultyOdbc {
        std::vector<std::pair<std::string, SQLHANDLE>> calls;
        SQLRETURN Disconnect(SQLHDBC dbc) override {
            calls.emplace_back("disconnect", dbc);
            return FaultyOdbc::Disconnect(dbc);
        }
        SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) override {
            if (type == SQL_HANDLE_DBC) calls.emplace_back("free", handle);
            return FaultyOdbc::FreeHandle(type, handle);
        }
    };
    test::SuiteDb suite(test::test_backends()[0]);
    RecordingOdbc odbc;
    Context ctx{odbc, [](milliseconds) {}};
    ASSERT_EQ(ctx.db.dbConnect("", "", "zeklor_test").code, 0);
    // Has to be read before the second connect, which replaces the handle.
    const SQLHDBC first = ctx.db.connection();
    ASSERT_EQ(ctx.db.dbConnect("", "", "zeklor_test").code, 0);
    // Only the first handle appears: the second connection is still open at the comparison, and
    // ctx has not been destroyed yet.
    const std::vector<std::pair<std::string, SQLHANDLE>> expected = {{"disconnect", first},
                                                                     {"free", first}};
    EXPECT_EQ(odbc.calls, expected);
    EXPECT_TRUE(ctx.db.connected());
}

TEST_F(SessionTest, ConnectFailureKeepsTheDiagnosticRecord) {
    const DbStatus connected = ctx.db.dbConnect("", "", "no_such_dsn_here");
    EXPECT_EQ(connected.code, -1);
    EXPECT_EQ(connected.failure.step, DbStep::Connect);
    ASSERT_FALSE(connected.failure.empty());
    // An SQLSTATE has five characters. Its value and the message depend on the driver manager, so
    // neither is compared.
    EXPECT_EQ(connected.failure.records[0].state.size(), 5u);
    EXPECT_FALSE(connected.failure.records[0].message.empty());
}

// The number of waits decides when the connection works again. With 4 failures, attempts 1 to 4
// fail, the fourth wait lifts the failure and attempt 5 succeeds: result 1. With 5, the failure is
// lifted only in the wait after the last attempt, too late: result 0.
TEST_F(SessionTest, ReconnectCountsItsAttemptsAndWaitsAfterEachFailure) {
    workspace.write_settings("zeklor_test", "zeklor", "pw", kKey);
    ASSERT_EQ(ctx.db.dbConnectIni(ctx.deployment.settings_path, ctx.deployment.credential_key), 0);
    struct Case {
        int failures;  // reconnect attempts that fail before one succeeds
        int result;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{4, 1}, Case{5, 0}}) {
        odbc.reset();
        pauses.clear();
        std::filesystem::remove(workspace.log());
        if (c.failures > 0) odbc.fail(Op::Connect, 1, SQL_ERROR, true);
        // The case is captured by copy because this function stays in ctx.sleep after the loop
        // variable is gone.
        ctx.sleep = [&, c](milliseconds pause) {
            pauses.push_back(pause);
            if (static_cast<int>(pauses.size()) == c.failures) odbc.reset();
        };
        EXPECT_EQ(ctx.db.dbReconnect(), c.result);
        std::string log = log_text();
        // The number of the last attempt: 1 failure gives 2, while 5 failures give 5 and not 6, as
        // there is no sixth attempt.
        int attempts = std::min(c.failures + 1, 5);
        EXPECT_NE(log.find(std::to_string(attempts) +
                           ". Versuch zur Wiederherstellung der Datenbankverbindung!"),
                  std::string::npos);
        EXPECT_EQ(pauses, std::vector<milliseconds>(static_cast<std::size_t>(c.failures),
                                                    milliseconds(60'000)));
        EXPECT_EQ(
            log.find("Die Verbindung zur Datenbank wurde wiederhergestellt!") != std::string::npos,
            c.result == 1);
        if (c.failures > 0) {
            EXPECT_NE(log.find("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: " +
                               std::to_string(c.failures)),
                      std::string::npos);
        }
        EXPECT_EQ(ctx.db.connected(), c.result == 1);
    }
}

// The driver's records of a failed step follow its report as one line: every record, each
// message cut to 200 characters, control characters shown as escapes, and nothing of the
// login, in the log and in debug mode on the console; a second report finds them forgotten.
TEST_F(SessionTest, DiagnosticsFollowTheReportOfAFailedStepWithoutTheLogin) {
    workspace.write_settings("zeklor_test", "diag-user", "Pw-Secret9", kKey);
    ASSERT_EQ(ctx.db.dbConnectIni(ctx.deployment.settings_path, ctx.deployment.credential_key), 0);
    // The user name stands here in capitals but in lower case in the settings, so masking has to
    // ignore case. The password's mask must end at the semicolon and leave APP=z. The line feed
    // tests the escape, and 250 characters test the cut to 200 with three dots.
    odbc.injected_diagnostics = {
        {"42S02", 208,
         "Invalid object name 'x'.\nconnected as DIAG-USER with PWD=Pw-Secret9;APP=z"},
        {"HY000", 7, std::string(250, 'm')},
    };
    const std::string expected =
        "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1\r\n"
        "ODBC-Diagnose: SQLSTATE 42S02, nativer Code 208: Invalid object name 'x'.\\x0Aconnected "
        "as <LOGIN> with PWD=***;APP=z | SQLSTATE HY000, nativer Code 7: " +
        std::string(200, 'm') + "...\r\nFehler in Fkt. SQLOpenQvs112Mnd(). RC: -1\r\n";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "run log");
        std::filesystem::remove(workspace.log());
        ctx.state.debug = debug;
        odbc.fail(Op::ExecDirect, 1);
        // Capturing has to start before the cursor opens and the reports are made, and
        // GetCapturedStdout() below ends it.
        if (debug) testing::internal::CaptureStdout();
        Cursor tenants(ctx.db, kTenantCursor);
        const DbStatus opened = tenants.open();
        ASSERT_EQ(opened.code, -1);
        ctx.db.log_failure(opened.failure, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: %ld", -1L);
        // A report without a failure of the driver has no line of records.
        ctx.db.log_failure(DbFailure{}, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: %ld", -1L);
        // The console gets the texts with a line feed each.
        std::string shown =
            debug ? testing::internal::GetCapturedStdout() : test::without_stamps(log_text());
        // Erasing one character drops the carriage return and keeps the line feed. The expected
        // text gets the same treatment, so one constant serves for log and console.
        for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
        std::string wanted = expected;
        for (std::size_t at; (at = wanted.find("\r\n")) != std::string::npos;) wanted.erase(at, 1);
        EXPECT_EQ(shown, wanted);
        odbc.reset();
    }
    ctx.state.debug = false;
}

}  // namespace
}  // namespace zeklor
