// The character set guard against a real SQL Server driver: the data source of the test run
// (ZEKLOR_TEST_MSSQL_DSN, a FreeTDS one) copied with ClientCharset = UTF-8 and with
// ClientCharset = ISO-8859-1. Skipped without such a data source.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/dispatch.h"
#include "run/run_control.h"
#include "state/deployment.h"
#include "support/faulty_odbc.h"
#include "support/odbc_interposer/interposed_run.h"
#include "support/sql_server_dsn.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::read_file;

constexpr const char* kRefusal = "Zeichensatz der Datenbankverbindung ist nicht ISO-8859-1: ";
constexpr const char* kKey = "Tier#Key";

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

class SqlServerCharsetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        utf8_dsn = test::sql_server_dsn_with_charset("UTF-8");
        latin1_dsn = test::sql_server_dsn_with_charset("ISO-8859-1");
        if (utf8_dsn.empty()) {
            GTEST_SKIP() << "no FreeTDS data source for SQL Server in ZEKLOR_TEST_MSSQL_DSN";
        }
        user = env_or_empty("ZEKLOR_TEST_MSSQL_USER");
        password = env_or_empty("ZEKLOR_TEST_MSSQL_PASSWORD");
    }

    // The built tool on the data source `dsn`, with its waits skipped and recorded, in the
    // locale `lc_all`.
    test::ProcessResult zeklor(const std::string& dsn, const std::string& lc_all = "C") {
        workspace.write_settings(dsn, user, password, kKey);
        return test::run_interposed(ZEKLOR_BINARY, {target.string(), "MND"},
                                    {{kCredentialKeyVariable, kKey},
                                     {test::kWaitLogVariable, wait_log.string()},
                                     {"LC_ALL", lc_all}});
    }
    std::string log_text() const { return read_file(workspace.log()); }
    int count(const std::string& text) const {
        std::string all = log_text();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    std::string utf8_dsn;
    std::string latin1_dsn;
    std::string user;
    std::string password;
    test::Workspace workspace;
    std::filesystem::path target = workspace.out("mndstamm.imp");
    std::filesystem::path wait_log = workspace.out("waits.txt");
};

TEST_F(SqlServerCharsetTest, Utf8ClientCharsetIsRefusedAtOnceWithoutFile) {
    // The tool has taken the character type of its environment before it connected.
    test::ProcessResult r = zeklor(utf8_dsn, "C.UTF-8");
    EXPECT_EQ(r.exit_code, kExitNotWritten);
    std::string log = log_text();
    EXPECT_NE(log.find(std::string(kRefusal) +
                       "SELECT CHAR(228) lieferte die Bytes C3 A4 statt E4 (LC_CTYPE: C.UTF-8)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ClientCharset = ISO-8859-1"), std::string::npos);
    EXPECT_EQ(count(" Datenbankverbindung fehlgeschlagen, Fehler: -2\r\n"), 1);
    EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), 0);
    EXPECT_TRUE(test::recorded_waits(wait_log).empty());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SqlServerCharsetTest, Latin1ClientCharsetPassesTheProbe) {
    // In process: the probe alone.
    test::FaultyOdbc odbc;
    Context ctx{odbc, [](milliseconds) {}};
    ctx.log.set_paths(workspace.log().string(), workspace.old_log().string());
    const DbStatus connected = ctx.db.dbConnect(user, password, latin1_dsn);
    ASSERT_EQ(connected.code, 0) << ctx.db.describe(connected.failure);
    EXPECT_EQ(ctx.db.dialect(), Dialect::SqlServer);
    EXPECT_EQ(odbc.calls(test::Op::CharsetProbe), 1);
    EXPECT_EQ(ctx.db.dbConnect(user, password, utf8_dsn).code, Session::kConnectRefused);
    ctx.db.dbDisconnect();

    // The built tool goes on to the export, whatever becomes of it on this server.
    std::filesystem::remove(workspace.log());
    zeklor(latin1_dsn);
    EXPECT_EQ(count(kRefusal), 0) << log_text();
    EXPECT_GT(count(" Importdatei : " + target.string() + " fuellen...\r\n"), 0) << log_text();
}

TEST_F(SqlServerCharsetTest, DriverThatFollowsTheLocaleIsRefusedInAUtf8Locale) {
    // Without ClientCharset FreeTDS takes the code page of the tool's locale, as Microsoft's
    // ODBC Driver 18 does: the locale of the environment reaches the driver.
    const std::string dsn = test::sql_server_dsn_with_charset("");
    struct Case {
        const char* lc_all;
        bool refused;
    };
    for (Case c : {Case{"C.UTF-8", true}, Case{"C", false}}) {
        SCOPED_TRACE(c.lc_all);
        std::filesystem::remove(workspace.log());
        zeklor(dsn, c.lc_all);
        EXPECT_EQ(count(kRefusal), c.refused ? 1 : 0) << log_text();
        if (c.refused) {
            EXPECT_EQ(count(std::string("(LC_CTYPE: ") + c.lc_all + ")"), 1);
            EXPECT_FALSE(std::filesystem::exists(target));
        }
    }
}

TEST_F(SqlServerCharsetTest, ReconnectOntoAWronglySetDataSourceIsRefused) {
    test::FaultyOdbc odbc;
    std::vector<milliseconds> pauses;
    Context ctx{odbc, [&](milliseconds pause) { pauses.push_back(pause); }};
    workspace.write_settings(latin1_dsn, user, password, kKey);
    ctx.deployment.settings_path = workspace.settings().string();
    ctx.deployment.credential_key = kKey;
    int exports = 0;
    DispatchTable table;
    // The export fails on the database; meanwhile the data source was set to UTF-8.
    table.types.push_back({"MND", [&](Context&) {
                               ++exports;
                               odbc.connect_dsn = utf8_dsn;
                               return kQueryFailed;
                           }});
    std::vector<std::string> args{target.string(), "MND"};
    EXPECT_EQ(run(ctx, args, table), kExitNotWritten);
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(count(kRefusal), 1) << log_text();
    EXPECT_EQ(count(" Fehler dbConnect(dbReconnect)! RC: -2 Versuch-Nr.: 1\r\n"), 1);
    EXPECT_EQ(count(" Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von "
                    "DB-Verbindungproblemen nicht erstellt werden.\r\n"),
              1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A test that needs a SQL Server but whose name the tier's filter would not take fails in
// every run, the plain ones too, instead of never running.
TEST(TierNameTest, HelperOfTheSqlServerTierRefusesATestOutsideTheTier) {
    EXPECT_NONFATAL_FAILURE(test::sql_server_dsn_with_charset("UTF-8"),
                            "must begin with SqlServer");
}

}  // namespace
}  // namespace zeklor
