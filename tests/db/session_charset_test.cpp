// The character set probe after every connect and reconnect to SQL Server, through the test
// seam: a SQLite connection that passes for SQL Server, with the probe's answer faked.
#include <gtest/gtest.h>

#include <optional>

#include "db/session.h"
#include "state/context.h"
#include "support/faulty_odbc.h"
#include "support/suite_db.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::FaultyOdbc;
using test::Op;
using test::read_file;

// Only the fixed start of the line: count() looks for it to tell a refusal from other failures,
// and expect_refusal_line() appends the answer that came.
constexpr const char* kRefusal = "Zeichensatz der Datenbankverbindung ist nicht ISO-8859-1: ";

// One answer of the driver to the probe, and what the session makes of it.
struct ProbeCase {
    const char* what;
    std::optional<std::string> answer;  // nullopt: SQLite's own, the UTF-8 a-umlaut
    bool fails = false;                 // the probe statement itself fails
    int connect_result = Session::kConnectRefused;
    const char* shown = "";  // how the refusal names the answer
};

// StartUpConnectLogsTheRefusalCode takes the entry at index 1, so a refused case with its shown
// text has to stay there. The doubled E4 would pass a check of the first byte alone. The statement
// error carries the right answer, E4, so its -1 can come only from the failed statement.
const ProbeCase kCases[] = {
    {"Latin-1", "\xE4", false, 0, ""},
    {"UTF-8", "\xC3\xA4", false, Session::kConnectRefused, "die Bytes C3 A4"},
    {"UTF-8 from the driver itself", std::nullopt, false, Session::kConnectRefused,
     "die Bytes C3 A4"},
    {"empty", "", false, Session::kConnectRefused, "einen leeren Text"},
    {"ASCII client character set", "?", false, Session::kConnectRefused, "die Bytes 3F"},
    {"two bytes that start with E4", "\xE4\xE4", false, Session::kConnectRefused,
     "die Bytes E4 E4"},
    {"statement error", "\xE4", true, -1, ""},
};

// SQLite answers under the name of SQL Server, so the session sends its probe. The name is set
// once, in the constructor, and the tests count on it outlasting the odbc.reset() in arm().
class SessionCharsetTest : public ::testing::Test {
  protected:
    static constexpr const char* kKey = "Key#123";

    SessionCharsetTest() : suite(test::test_backends()[0]) {
        ctx.log.set_paths(workspace.log().string(), workspace.old_log().string());
        workspace.write_settings("zeklor_test", "zeklor", "pw", kKey);
        odbc.dbms_name = "Microsoft SQL Server";
    }

    // Brings the fixture to a known start without touching an open connection. The reset comes
    // first, since it would undo the answer and the failure set below; removing the log lets the
    // counts of lines start at zero for the next case.
    void arm(const ProbeCase& c) {
        odbc.reset();
        odbc.probe_answer = c.answer;
        // The last argument keeps the failure standing beyond the first probe: the reconnect test
        // needs it at all five attempts.
        if (c.fails) odbc.fail(Op::CharsetProbe, 1, SQL_ERROR, true);
        pauses.clear();
        std::filesystem::remove(workspace.log());
    }
    std::string log_text() const { return read_file(workspace.log()); }
    int count(const std::string& text) const {
        std::string all = log_text();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // The refusal names what came, the locale in effect and the setting of every driver.
    void expect_refusal_line(const ProbeCase& c) const {
        std::string log = log_text();
        EXPECT_EQ(count(kRefusal), 1) << log;
        // For the UTF-8 case this reads "SELECT CHAR(228) lieferte die Bytes C3 A4 statt E4
        // (LC_CTYPE: C). ". The C locale is the one a process has until it calls setlocale(), so a
        // test program that sets another one breaks this text.
        EXPECT_NE(log.find(std::string(kRefusal) + "SELECT CHAR(228) lieferte " + c.shown +
                           " statt E4 (LC_CTYPE: C). "),
                  std::string::npos)
            << log;
        for (const char* fix : {"ClientCharset = ISO-8859-1", "de_DE.ISO-8859-1",
                                "ANSI-Codepage 1252", "ohne Schnittstellendatei"}) {
            EXPECT_NE(log.find(fix), std::string::npos) << fix;
        }
    }

    test::Workspace workspace;
    test::SuiteDb suite;
    FaultyOdbc odbc;
    std::vector<milliseconds> pauses;
    // Stays the last member: it is built from odbc and its sleep writes to pauses, so both must
    // exist before it and outlive it. The sleep only notes the wait, which spares the tests five
    // real minutes.
    Context ctx{odbc, [this](milliseconds pause) { pauses.push_back(pause); }};
};

TEST_F(SessionCharsetTest, ConnectAcceptsOnlyTheOneByteE4) {
    for (const ProbeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        arm(c);
        const DbStatus connected = ctx.db.dbConnect("", "", "zeklor_test");
        EXPECT_EQ(connected.code, c.connect_result);
        EXPECT_EQ(ctx.db.connected(), c.connect_result == 0);
        // One probe for one connect, whatever the answer; the next line wants its statement handle
        // freed on the failing paths too.
        EXPECT_EQ(odbc.calls(Op::CharsetProbe), 1);
        EXPECT_EQ(odbc.open_statements(), 0u);
        if (c.connect_result == Session::kConnectRefused) {
            expect_refusal_line(c);
        } else {
            EXPECT_EQ(count(kRefusal), 0);
        }
        if (c.fails) {
            // An ordinary failed connect: the diagnostics are the probe statement's.
            ASSERT_FALSE(connected.failure.empty());
            EXPECT_EQ(connected.failure.records[0].state, "HY000");
            EXPECT_EQ(connected.failure.native, FaultyOdbc::kInjectedNative);
        }
        ctx.db.dbDisconnect();
    }
}

// The same bytes C3 A4 that are refused in kCases do no harm here: without the faked name the
// dialect is SQLite, and the probe is not sent at all.
TEST_F(SessionCharsetTest, EmbeddedBackendGetsNoProbe) {
    odbc.dbms_name.reset();
    ASSERT_EQ(ctx.db.dbConnect("", "", "zeklor_test").code, 0);  // SQLite itself would give C3 A4
    EXPECT_EQ(ctx.db.dialect(), Dialect::Sqlite);
    EXPECT_EQ(odbc.calls(Op::CharsetProbe), 0);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SessionCharsetTest, StartUpConnectLogsTheRefusalCode) {
    arm(kCases[1]);
    EXPECT_EQ(ctx.db.dbConnectIni(workspace.settings().string(), std::string(kKey)),
              Session::kConnectRefused);
    expect_refusal_line(kCases[1]);
    EXPECT_EQ(count(" Datenbankverbindung fehlgeschlagen, Fehler: -2\r\n"), 1);
}

TEST_F(SessionCharsetTest, ReconnectEndsAtOnceOnARefusalAndRetriesAFailedProbe) {
    for (const ProbeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A good connection from the settings file has to come first, as dbReconnect() takes no
        // login. The second arm() then clears the log and the probe count, so the figures below
        // belong to the reconnect alone.
        arm(ProbeCase{"start", "\xE4", false, 0, ""});
        ASSERT_EQ(ctx.db.dbConnectIni(workspace.settings().string(), std::string(kKey)), 0);
        arm(c);
        const bool refused = c.connect_result == Session::kConnectRefused;
        // The codes run the other way round here: dbReconnect() gives 1 for success and 0 for
        // failure, while dbConnect() gives 0 for success.
        EXPECT_EQ(ctx.db.dbReconnect(), c.connect_result == 0 ? 1 : 0);
        EXPECT_EQ(ctx.db.connected(), c.connect_result == 0);
        // The condition groups as (accepted or refused) ? 1 : kReconnectAttempts, so only the
        // statement error uses up its attempts.
        const int attempts = c.connect_result == 0 || refused ? 1 : Session::kReconnectAttempts;
        EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), attempts);
        EXPECT_EQ(odbc.calls(Op::CharsetProbe), attempts);
        if (refused) {
            // A setting does not mend itself: no 60-second waits, no further attempts.
            EXPECT_TRUE(pauses.empty());
            EXPECT_EQ(count(" Fehler dbConnect(dbReconnect)! RC: -2 Versuch-Nr.: 1\r\n"), 1);
            expect_refusal_line(c);
        } else if (c.fails) {
            // Five failures make five waits: the last attempt is followed by one as well, though
            // no further attempt comes.
            EXPECT_EQ(pauses, std::vector<milliseconds>(5, Session::kReconnectWait));
            EXPECT_EQ(count("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: "), 5);
            EXPECT_EQ(count(kRefusal), 0);
        } else {
            EXPECT_TRUE(pauses.empty());
            EXPECT_EQ(count("Die Verbindung zur Datenbank wurde wiederhergestellt!"), 1);
        }
        EXPECT_EQ(odbc.open_statements(), 0u);
        ctx.db.dbDisconnect();
    }
}

}  // namespace
}  // namespace zeklor
