// A run whose SQL Server connection delivers text in the wrong character set: refused with
// exit code 99 at start-up and at a reconnect, with no further attempt and no file. Through
// the test seam: a SQLite connection passes for SQL Server and the probe's answer is faked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "run/dispatch.h"
#include "run/run_control.h"
#include "support/faulty_odbc.h"
#include "support/suite_db.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::FaultyOdbc;
using test::Op;
using test::read_file;

// Only the constant beginning of the message; what follows the colon is left open, so the tests
// search for this part.
constexpr const char* kRefusal = "Zeichensatz der Datenbankverbindung ist nicht ISO-8859-1: ";

// Each test gets its own workspace, database and faked connection, and calls run() in-process with
// the settings written by the constructor. The order of the members matters: target is derived
// from workspace, and ctx is built from odbc, so both must stand after what they use.
class CharsetGuardTest : public ::testing::Test {
  protected:
    static constexpr const char* kKey = "Guard#1";

    CharsetGuardTest() : suite(test::test_backends()[0]) {
        workspace.write_settings("zeklor_test", "zeklor", "pw", kKey);
        ctx.deployment.settings_path = workspace.settings().string();
        ctx.deployment.credential_key = kKey;
        odbc.dbms_name = "Microsoft SQL Server";
    }

    // The arguments are those of a command line, target path first and then the type; the return
    // value is the exit code the tests compare.
    int run_with(const DispatchTable& table) {
        std::vector<std::string> args{target.string(), "MND"};
        return run(ctx, args, table);
    }
    std::string log_text() const { return read_file(workspace.log()); }
    // Reads the log afresh on each call, so it counts what stands there at that moment. The search
    // goes on one character after each hit, not after its end.
    int count(const std::string& text) const {
        std::string all = log_text();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    test::Workspace workspace;
    test::SuiteDb suite;
    FaultyOdbc odbc;
    std::vector<milliseconds> pauses;
    // The pause is recorded instead of slept, so the tests check the waiting times without
    // spending them.
    Context ctx{odbc, [this](milliseconds pause) { pauses.push_back(pause); }};
    std::filesystem::path target = workspace.out("mndstamm.imp");
};

TEST_F(CharsetGuardTest, WrongCharacterSetAtStartUpEndsAt99WithoutAttemptsOrFile) {
    // The probe's right answer is the single byte E4, "ä" in ISO-8859-1. Here it comes as the two
    // bytes of UTF-8, as nothing at all, and as a replacement character.
    for (std::string answer : {"\xC3\xA4", "", "?"}) {
        SCOPED_TRACE(answer);
        // The checks below count exactly one refusal and one connect for each answer, so the log,
        // the call counters and the pauses of the previous answer must be gone.
        std::filesystem::remove(workspace.log());
        odbc.reset();
        pauses.clear();
        odbc.probe_answer = answer;
        const std::filesystem::path alarms = workspace.root() / "alarms";
        std::FILE* alarm_stream = std::fopen(alarms.string().c_str(), "wb");
        ASSERT_NE(alarm_stream, nullptr);
        ctx.log.alarm_stream = alarm_stream;
        EXPECT_EQ(run_with(default_dispatch()), kExitNotWritten);
        // Closing flushes the stream, so the file must be closed before it is read below; the
        // pointer is then cleared because the context outlives the stream.
        std::fclose(alarm_stream);
        ctx.log.alarm_stream = nullptr;
        // On standard error the refusal itself, then the closing line.
        const std::string err = read_file(alarms);
        EXPECT_TRUE(err.starts_with(std::string("zeklor: ") + kRefusal)) << err;
        EXPECT_NE(err.find("\nzeklor: Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund"),
                  std::string::npos)
            << err;
        EXPECT_EQ(count(kRefusal), 1) << log_text();
        // Error -2 marks the refusal, for which no reconnect is tried. A probe statement that
        // fails gives -1 instead and goes through the usual attempts, as the next test shows.
        EXPECT_EQ(count(" Datenbankverbindung fehlgeschlagen, Fehler: -2\r\n"), 1);
        EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), 0);
        EXPECT_EQ(odbc.calls(Op::Connect), 1);
        EXPECT_TRUE(pauses.empty());
        EXPECT_EQ(count("Importdatei"), 0);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(ctx.db.connected());
    }
}

TEST_F(CharsetGuardTest, FailingProbeStatementIsAnOrdinaryConnectFailure) {
    odbc.fail(Op::CharsetProbe, 1, SQL_ERROR, true);
    EXPECT_EQ(run_with(default_dispatch()), kExitNotWritten);
    EXPECT_EQ(count(" Datenbankverbindung fehlgeschlagen, Fehler: -1\r\n"), 1);
    // The first connect is logged once with its own message, then five reconnects fail, each with
    // one recorded pause of kReconnectWait.
    EXPECT_EQ(count("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: "), 5);
    EXPECT_EQ(pauses, std::vector<milliseconds>(5, Session::kReconnectWait));
    EXPECT_EQ(count(kRefusal), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CharsetGuardTest, ReconnectOntoAWronglySetDataSourceEndsAt99) {
    struct Case {
        std::string answer_after_failure;  // what the probe of the reconnect delivers
        int exit_code;
        int exports;
        std::vector<milliseconds> pauses;
        const char* closing;
    };
    // With the right answer the reconnect succeeds, and after one pause of 10 seconds the second
    // export writes. With the UTF-8 answer the run ends at the reconnect: the export count stays
    // at 1 and no pause is made.
    const Case cases[] = {
        {"\xE4",
         kExitWritten,
         2,
         {milliseconds(10'000)},
         "Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"},
        {"\xC3\xA4",
         kExitNotWritten,
         1,
         {},
         "Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von "
         "DB-Verbindungproblemen nicht erstellt werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer_after_failure);
        std::filesystem::remove(workspace.log());
        odbc.reset();
        pauses.clear();
        // Builds a string of one character, the byte E4, so the connection at start-up passes and
        // only the reconnect can meet the wrong answer.
        odbc.probe_answer.emplace(1, static_cast<char>(0xE4));
        int exports = 0;
        // The first attempt fails on the database, and meanwhile the data source changed.
        DispatchTable table;
        // The first call changes the probe's answer and reports a failed query, which sends run
        // control into the reconnect; a second call, reached only if that succeeds, reports
        // success. The lambda holds references to exports and c, so the table must not outlive
        // this pass of the loop.
        table.types.push_back({"MND", [&](Context&) {
                                   if (++exports > 1) return kWritten;
                                   odbc.probe_answer = c.answer_after_failure;
                                   return kQueryFailed;
                               }});
        EXPECT_EQ(run_with(table), c.exit_code);
        EXPECT_EQ(exports, c.exports);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), 1);
        EXPECT_EQ(count(kRefusal), c.exit_code == kExitWritten ? 0 : 1) << log_text();
        EXPECT_EQ(count(std::string(" ") + c.closing + "\r\n"), 1) << log_text();
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

}  // namespace
}  // namespace zeklor
