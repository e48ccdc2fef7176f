/*
 * Drives the program's run control through its whole path, from the argument list through the
 * connect, the export attempts and the reconnects to the exit code, and checks what it leaves in
 * the log, on the console and on standard error. A test scripts the exporters' results and the
 * driver's or file system's faults, calls the run through the fixture, then reads back which
 * exporters ran and which pauses were asked for; the pauses are recorded, not waited. The
 * fixture's members live as long as one test, so a test that loops over cases has to clear the
 * log, the recorded calls and the faults it counts before each run. One test leaves the offline
 * connection and reads a real table of the first test backend.
 */
#include "run/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

#include "run/file_types.h"
#include "settings/cipher.h"
#include "state/deployment.h"
#include "support/db_test.h"
#include "support/faulty_file_system.h"
#include "support/faulty_odbc.h"
#include "support/suite_db.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::FaultyOdbc;
using test::Op;
using test::read_file;
using test::Row;
using test::SuiteDb;
using test::Workspace;

// Run control with scripted exporters, no database and recorded pauses.
class RunControlTest : public ::testing::Test {
  protected:
    // The context takes the driver, the file system and a lambda that writes to the list of
    // pauses, so these members are declared before it: members are built in the order of their
    // declaration.
    RunControlTest()
        : ctx(
              odbc, [this](milliseconds pause) { pauses.push_back(pause); }, files) {
        // Connects succeed without a database, but a statement cannot be allocated. The base
        // version is therefore missing in these runs, which the scripted exporters do not look at.
        odbc.offline = true;
        ctx.deployment.settings_path = workspace.settings().string();
        ctx.deployment.credential_key = "Demo!24";
        // The offline connection takes any login; a start without one ends at once.
        workspace.write_settings("offline", "user", "password", "Demo!24");
        alarms = open_alarms();
        ctx.log.alarm_stream = alarms;
        // The order counts: one test replaces the exporter at index 4, which is IDN in this list.
        // The lambda keeps only the pointer to the code, which is enough because a string literal
        // lives as long as the program.
        for (const char* code :
             {"20P", "35P", "41P", "MND", "IDN", "SLD", "KST", "BKL", "FTG", "MST", "MDT", "FCD"}) {
            table.types.push_back({code, [this, code](Context&) { return next_result(code); }});
        }
        // The prefix keeps a job apart from a file type in the list of calls: a job that reached
        // this exporter shows as "key:ABCDEFGHIJKLMN", a type as "MND".
        table.selective = [this](Context&, std::string_view key) {
            return next_result("key:" + std::string(key));
        };
    }

    // Notes the call first, so that failed attempts are counted too, then takes the next scripted
    // result. With the script used up or never set, the exporter succeeds; a test that wants five
    // failures has to script all five.
    ExportResult next_result(const std::string& what) {
        called.push_back(what);
        if (results.empty()) return kWritten;
        const auto r = static_cast<ExportResult>(results.front());
        results.pop_front();
        return r;
    }

    // Gives the run a new file as its console and keeps what was written for the test to compare.
    // Log, pauses, calls and scripted results are left alone, so they add up over several runs in
    // one test.
    int run_with(std::vector<std::string> args) {
        // A file of the workspace, as for standard error.
        const std::string path =
            (workspace.root() / ("console" + std::to_string(++console_files))).string();
        // Binary mode keeps the bytes as written: no line end is translated, and the Latin-1
        // umlaut of the usage text comes back unchanged.
        std::FILE* console = std::fopen(path.c_str(), "w+b");
        int code = run(ctx, args, table, console);
        // A stream open for both needs a repositioning between writing and reading, and the
        // reading has to start at the first byte.
        std::rewind(console);
        console_text.clear();
        for (int c; (c = std::fgetc(console)) != EOF;) console_text.push_back(static_cast<char>(c));
        std::fclose(console);
        return code;
    }

    // Closes the stream that is current at the end; a test that puts another in its place has to
    // close the earlier one itself.
    ~RunControlTest() override { std::fclose(alarms); }
    int console_files = 0;

    // Where the run's standard error goes: a new file of the workspace (Microsoft's tmpfile()
    // names collide between test processes).
    std::FILE* open_alarms() {
        // The counter gives each call its own name, so opening a second stream does not empty the
        // file of the first, which "w+b" would do under the same name.
        const std::string path =
            (workspace.root() / ("alarms" + std::to_string(++alarm_files))).string();
        return std::fopen(path.c_str(), "w+b");
    }

    // What the run wrote on standard error.
    std::string alarm_text() const {
        // Reads from the start to the end of the same stream the log writes to, so nothing has to
        // be closed first. It gives everything since the stream was opened, not just the last
        // run's part.
        std::string text;
        std::rewind(alarms);
        for (int c; (c = std::fgetc(alarms)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

    std::string log_text() const { return read_file(workspace.log()); }
    // A folder for the update files of a job.
    std::string job_folder() const {
        // Does nothing when the folder is there already, so each case of a loop may ask for it
        // again.
        std::filesystem::create_directories(workspace.root() / "out");
        return (workspace.root() / "out").string();
    }
    // True if a line of the log ends with this text after a space. The CR LF fixes the end, but
    // the start is fixed only by the space: "Versuch zur ..." would also be found in a line with
    // "3. Versuch zur ...", so a test that cares about the number has to give it.
    bool logged(const std::string& text) const {
        return log_text().find(" " + text + "\r\n") != std::string::npos;
    }
    // Counts occurrences in the whole log, not lines, and goes on one character after each hit.
    // The text must not be empty.
    int count(const std::string& text) const {
        std::string all = log_text();
        int n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    // Declared first and so destroyed last: the files of the other members lie in its folder.
    Workspace workspace;
    FaultyOdbc odbc;
    test::FaultyFileSystem files;
    std::vector<milliseconds> pauses;
    Context ctx;
    DispatchTable table;
    // Consumed from the front, one per exporter call, file type and job alike. Integers rather
    // than the enumeration, so that a test can also script a value such as 7.
    std::deque<int> results;
    std::vector<std::string> called;
    std::string console_text;
    int alarm_files = 0;
    std::FILE* alarms = nullptr;
};

// No argument and a target without a type are the same wrong call: exit code 90, before a log is
// opened or a connect is tried.
TEST_F(RunControlTest, FewerThanTwoArgumentsPrintBannerAndUsageAndLogNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"x.imp"}}) {
        EXPECT_EQ(run_with(args), 90);
        EXPECT_EQ(console_text, banner_and_usage());
    }
    EXPECT_FALSE(std::filesystem::exists(workspace.log()));
    EXPECT_EQ(odbc.calls(Op::Connect), 0);
}

// --version and --help, alone, answer and exit with 0 without a connect or a log; anything
// else short of two arguments stays a wrong call.
TEST_F(RunControlTest, VersionAndHelpAnswerAndExitWithZero) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string console;
    };
    // The last two cases show how strict the match is: another case of a letter or a short form is
    // a lone argument like any other and gives 90 with the usage text.
    const Case cases[] = {
        {{"--version"}, 0, "zeklor " ZEKLOR_TEST_VERSION "\n"},
        {{"--help"}, 0, help_text()},
        {{"--Version"}, 90, banner_and_usage()},
        {{"-h"}, 90, banner_and_usage()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_with(c.args), c.exit_code) << c.args[0];
        EXPECT_EQ(console_text, c.console) << c.args[0];
    }
    // The help is for people: every call, file type, exit code, variable and file, in ASCII
    // so that any terminal shows it as written.
    const std::string help = help_text();
    for (const std::string& part :
         {std::string("zeklor --check [ZIEL [DATEITYP]]"), std::string("zeklor --version"),
          std::string("\n  0   "), std::string("\n  90  "), std::string("\n  99  "),
          std::string("ZEKLOR_CREDENTIAL_KEY"), std::string("LANG"), std::string("ODBCINI"),
          default_settings_path(), default_log_path(), std::string("SaldoVKT.ini"),
          std::string("PraemienZUNB.txt"), std::string("zeklor_upd.lock")}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    for (const FileType& type : file_types()) {
        // The line break and the two blanks before the code tie it to the start of a line of the
        // list, so a code mentioned within another sentence does not count.
        EXPECT_NE(help.find("\n  " + std::string(type.code) + "  " + std::string(type.file_name)),
                  std::string::npos)
            << type.code;
    }
    // Works with either sign of char: a byte from 0x80 up is negative where char is signed and
    // fails the first comparison, and is too large for the second where it is unsigned.
    EXPECT_TRUE(std::all_of(help.begin(), help.end(),
                            [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\n'; }));
    // These words belong to the usage text of a wrong call; finding them here would mean the two
    // texts had been mixed.
    EXPECT_EQ(help.find("DOS-Fenster"), std::string::npos);
    EXPECT_EQ(odbc.calls(Op::Connect), 0);
    EXPECT_FALSE(std::filesystem::exists(workspace.log()));
}

TEST_F(RunControlTest, BannerIsFramedAndUsageCarriesTheLatin1Umlaut) {
    std::string text = banner_and_usage();
    std::vector<std::string> lines;
    // Collects what stands before each line break, so text after the last break would be dropped.
    // The usage text ends with an empty line, which shows up as the last element.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Stops the test on another count, because the indices below run up to 29: 9 lines of banner
    // (0 to 8) and 21 of usage (9 to 29).
    ASSERT_EQ(lines.size(), 9u + 21u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], std::string(60, '*'));
    for (std::size_t i = 2; i <= 6; ++i) {
        EXPECT_EQ(lines[i].size(), 60u) << i;
        EXPECT_TRUE(lines[i].starts_with("** ") && lines[i].ends_with("**")) << i;
    }
    // The frame is 60 wide: 26 characters up to the end of the name, 32 blanks and the closing two
    // asterisks.
    EXPECT_EQ(lines[3], "** Projekt     : Astrovane" + std::string(32, ' ') + "**");
    EXPECT_EQ(lines[7], std::string(60, '*'));
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "Befehlsformat: ");
    EXPECT_EQ(lines[12], "Dateiname : vollst\xe4ndiger Pfad und Name der Schnittstellendatei ");
    const std::string types[] = {
        "Dateityp  : 20p  f. Datei MGSST20P",
        "            35p  f. Datei MGSST35P",
        "            41p  f. Datei MGSST41P",
        "            Mnd  f. Datei MNDSTAMM",
        "            IDN  f. Datei IDStamm",
        "            SLD  f. Datei SALDO",
        "            KST  f. Datei Kostenst",
        "            BKL  f. Berechtigungsklassen",
        "            FTG  f. Feiertage",
        "            MST  f. Mitarbeiterstatus",
        "            MDT  f. Mitarbeiterdetail",
        "            FCD  f. Funktionscodes",
        "            xxx  (14 stellig) f. selektive Erstellung",
        "/D        : DebugFlag, optional, Ausgabe von Meldungen im DOS-Fenster",
        ""};
    for (std::size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(lines[13 + i], types[i]) << i;
    EXPECT_EQ(lines[28], "ZEKLor.EXE ../Transfer/Astrovane/mgsst35p.imp  35p  /D  ");
    EXPECT_EQ(lines[29], "");
}

TEST_F(RunControlTest, TypeTextSelectsTheFirstCodeItBeginsWith) {
    struct Case {
        std::string type;
        std::string exporter;
    };
    // Only the beginning counts, in either case of letters. "MNDABCDEFGHIJK" has fourteen
    // characters and could be a job key, but a type code at its start goes first, so a job key can
    // never begin with one of the codes.
    const Case cases[] = {
        {"20p", "20P"},
        {"20P", "20P"},
        {"20Pxyz", "20P"},
        {"mnd", "MND"},
        {"Mnd", "MND"},
        {"fcd", "FCD"},
        {"MNDABCDEFGHIJK", "MND"},
        {"20Pabcdefghijk", "20P"},
        {"bkl0000000000000", "BKL"},
    };
    for (const Case& c : cases) {
        called.clear();
        EXPECT_EQ(run_with({"x.imp", c.type}), 0) << c.type;
        EXPECT_EQ(called, std::vector<std::string>{c.exporter}) << c.type;
    }
}

TEST_F(RunControlTest, FourteenCharactersNamingNoTypeStartTheSelectiveRun) {
    struct Case {
        std::string type;
        int exit_code;
        std::string job_key;  // empty: no exporter runs
    };
    // Thirteen characters are a wrong type, sixteen are cut to the first fourteen. The last text
    // is ten digits, one byte 0xE4 and three letters, fourteen in all; its literal is split
    // because "abc" would otherwise be read as further hex digits of the escape.
    const Case cases[] = {
        {"abcdefghijklmn", 0, "ABCDEFGHIJKLMN"},
        {"abcdefghijklmnop", 0, "ABCDEFGHIJKLMN"},  // cut to 14, then upper-cased
        {"abcdefghijklm", 90, ""},
        {"XYZ", 90, ""},
        {"0123456789\xe4"
         "abc",
         0,
         "0123456789\xe4"
         "ABC"},  // only ASCII letters change
    };
    for (const Case& c : cases) {
        called.clear();
        // Each case has to find its message in its own log, not in that of an earlier run.
        std::filesystem::remove(workspace.log());
        // A job's target is a folder, not a file: its lock is taken inside it, so the folder has
        // to exist for the run to start.
        EXPECT_EQ(run_with({job_folder(), c.type}), c.exit_code) << c.type;
        if (c.job_key.empty()) {
            EXPECT_TRUE(called.empty()) << c.type;
            std::string upper = c.type;
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(logged("Error: Dateityp '" + upper + "' ungueltig !")) << log_text();
        } else {
            EXPECT_EQ(called, std::vector<std::string>{"key:" + c.job_key});
            // The state holds the key as cut and upper-cased, not the argument as typed.
            EXPECT_EQ(ctx.state.type_text, c.job_key);
        }
    }
}

// A lock that cannot be taken (a folder at its place, no folder for it) ends the run before
// anything is written, naming the lock and why; an empty target is a wrong call.
TEST_F(RunControlTest, LockThatCannotBeTakenEndsTheRunAndAnEmptyTargetIsAWrongCall) {
    const std::filesystem::path out = job_folder();
    // A folder under the lock's name cannot be opened as a file, so the lock of "x.imp" cannot be
    // taken.
    std::filesystem::create_directory(out / "x.imp.lock");
    struct Case {
        std::string target, type, lock, reason;
    };
    // The two forms of the lock's path: a file's lock is its target with ".lock" added, a job's is
    // "zeklor_upd.lock" in the target folder, joined with two slashes. The second case gives no
    // reason, so there only the text up to the colon is compared.
    const Case cases[] = {
        {(out / "x.imp").string(), "MND", (out / "x.imp.lock").string(), "ist ein Verzeichnis"},
        {(out / "missing").string(), "ABCDEFGHIJKLMN", (out / "missing//zeklor_upd.lock").string(),
         ""},
    };
    for (const Case& c : cases) {
        called.clear();
        std::filesystem::remove(workspace.log());
        EXPECT_EQ(run_with({c.target, c.type}), 99) << c.target;
        EXPECT_TRUE(called.empty());
        const std::string head = "Die Sperre " + c.lock + " kann nicht genommen werden: ";
        EXPECT_NE(log_text().find(head + c.reason), std::string::npos) << log_text();
        EXPECT_NE(log_text().find("; dieser Lauf schreibt nichts."), std::string::npos);
    }
    // The run must leave alone what it finds at the lock's place, even when it cannot use it.
    EXPECT_TRUE(std::filesystem::is_directory(out / "x.imp.lock"));
    called.clear();
    // An empty target gives 90, not 99: it is turned down as a wrong call and not as a lock that
    // failed.
    EXPECT_EQ(run_with({"", "MND"}), 90);
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(logged("Error: Dateiname fehlt !")) << log_text();
}

TEST_F(RunControlTest, ControlCharactersOfTheTypeTextOrJobKeyAreShownAsEscapes) {
    struct Case {
        std::string type;
        int exit_code;
        std::string line;  // the one line that shows the type text
    };
    // The escapes are made for the log only and do not change the length that decides: three
    // letters, CR, LF, eight digits and a tab are fourteen characters and start a job. The second
    // text has thirteen and is refused, so both the success and the error message are covered.
    const Case cases[] = {
        {"job\r\n12345678\t", 0,  // fourteen characters: a job key
         "Die Schnittstellendatei vom Dateityp 'JOB\\x0D\\x0A12345678\\x09' wurde erstellt!"},
        {"x\r\n2026-03-02", 90, "Error: Dateityp 'X\\x0D\\x0A2026-03-02' ungueltig !"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(workspace.log());
        EXPECT_EQ(run_with({job_folder(), c.type}), c.exit_code) << c.type;
        const std::string log = log_text();
        EXPECT_TRUE(logged(c.line)) << log;
        // Every line end is the log's own CR LF.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'),
                  std::count(log.begin(), log.end(), '\r'));
        // Written raw, the second type text would begin a new line of the log with its own words.
        EXPECT_EQ(log.find("\n2026-03-02"), std::string::npos);
        // Equal numbers of CR and LF do not show that they stand together; this makes sure that
        // each LF has its CR directly before it.
        EXPECT_EQ(count("\r\n"), std::count(log.begin(), log.end(), '\n'));
    }
}

TEST_F(RunControlTest, DebugModeOnlyForExactlyThreeArgumentsEndingInSlashD) {
    struct Case {
        std::vector<std::string> args;
        bool debug;
    };
    // With a fourth argument, or another third one, the run goes on without debug mode and still
    // exits with 0: an unknown option is no wrong call.
    const Case cases[] = {
        {{"x.imp", "MND", "/D"}, true},          {{"x.imp", "MND", "/d"}, true},
        {{"x.imp", "MND", "/D", "more"}, false}, {{"x.imp", "MND", "/debug"}, false},
        {{"x.imp", "MND", "-D"}, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(workspace.log());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(run_with(c.args), 0);
        std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ctx.state.debug, c.debug) << c.args.size();
        // Debug mode moves the messages to standard output instead of doubling them, so no log
        // file appears.
        EXPECT_EQ(std::filesystem::exists(workspace.log()), !c.debug);
        if (c.debug) {
            EXPECT_NE(console.find("Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!\n"),
                      std::string::npos);
        }
    }
}

TEST_F(RunControlTest, RetriesAfterFailuresAndReconnectsOnlyAfterTwo) {
    struct Case {
        std::deque<int> results;
        int exit_code;
        int exporter_calls;
        int reconnects;
        const char* closing;
    };
    // A file gets five attempts at most. Only the result 2 brings a reconnect before the next one;
    // 1 and 7 are just tried again, so {7, 2, 0} makes three calls and one reconnect. Five times 2
    // gives four reconnects, as none follows the last attempt.
    const Case cases[] = {
        {{1, 1, 1, 1, 0}, 0, 5, 0, "Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"},
        {{2, 0}, 0, 2, 1, "Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"},
        {{7, 2, 0}, 0, 3, 1, "Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"},
        {{1, 1, 1, 1, 1},
         99,
         5,
         0,
         "Die Schnittstellendatei vom Dateityp 'MND' konnte nicht erstellt werden!"},
        {{2, 2, 2, 2, 2},
         99,
         5,
         4,
         "Die Schnittstellendatei vom Dateityp 'MND' konnte nicht erstellt werden!"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(workspace.log());
        // Starts the connect count at zero again, which the comparison with one start-up connect
        // plus the reconnects relies on.
        odbc.reset();
        pauses.clear();
        called.clear();
        results = c.results;
        EXPECT_EQ(run_with({"x.imp", "MND"}), c.exit_code);
        EXPECT_EQ(static_cast<int>(called.size()), c.exporter_calls);
        EXPECT_EQ(odbc.calls(Op::Connect), 1 + c.reconnects);
        EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), c.reconnects);
        // One pause of ten seconds between two attempts and none after the last: five calls give
        // four pauses, a single call none.
        std::vector<milliseconds> expected(static_cast<std::size_t>(c.exporter_calls - 1),
                                           milliseconds(10'000));
        EXPECT_EQ(pauses, expected);
        EXPECT_TRUE(logged(c.closing)) << log_text();
        EXPECT_EQ(count("Die Schnittstellendatei vom Dateityp"), 1);
    }
}

TEST_F(RunControlTest, FailedReconnectBetweenAttemptsEndsWith99) {
    // The result 2 is what asks for the reconnect; with 1 the run would go on with the connection
    // it has and never meet the fault.
    results = {2};
    odbc.fail(Op::Connect, 2, SQL_ERROR, true);  // every connect after the first fails
    EXPECT_EQ(run_with({"x.imp", "MND"}), 99);
    EXPECT_EQ(called.size(), 1u);
    EXPECT_EQ(count("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: "), 5);
    // Each failed reconnect attempt is followed by its minute, the fifth too. The ten seconds
    // between export attempts do not appear, because the run ends here without another attempt.
    EXPECT_EQ(pauses, std::vector<milliseconds>(5, milliseconds(60'000)));
    EXPECT_TRUE(
        logged("Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von "
               "DB-Verbindungproblemen nicht erstellt werden."));
}

TEST_F(RunControlTest, StartUpConnectFailureIsRepairedByTheReconnect) {
    // The start-up connect and reconnect attempts 1 and 2 fail; attempt 3 succeeds.
    odbc.fail(Op::Connect, 1, SQL_ERROR, true);
    ctx.sleep = [&](milliseconds pause) {
        pauses.push_back(pause);
        // Moves the fault to a connect this run does not reach, so the next one succeeds. The
        // second pause comes after reconnect attempt 2, which makes attempt 3 the first good one.
        if (pauses.size() == 2) odbc.fail(Op::Connect, 1000, SQL_ERROR);
    };
    EXPECT_EQ(run_with({"x.imp", "MND"}), 0);
    EXPECT_TRUE(logged("Datenbankverbindung fehlgeschlagen, Fehler: -1"));
    EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), 3);
    EXPECT_TRUE(logged("3. Versuch zur Wiederherstellung der Datenbankverbindung!"));
    EXPECT_TRUE(logged("Die Verbindung zur Datenbank wurde wiederhergestellt!"));
    // Two waits for three attempts: the wait follows a failure, so the attempt that succeeds has
    // none before the export starts.
    EXPECT_EQ(pauses, std::vector<milliseconds>(2, milliseconds(60'000)));
    EXPECT_EQ(called, std::vector<std::string>{"MND"});
}

TEST_F(RunControlTest, UnreachableDatabaseAtStartUpExits99WithTheClosingMessage) {
    odbc.fail(Op::Connect, 1, SQL_ERROR, true);
    EXPECT_EQ(run_with({"x.imp", "MND"}), 99);
    EXPECT_TRUE(called.empty());
    // The start-up connect is not one of the five: it fails first, under its own message, and then
    // the reconnect runs its full course.
    EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"), 5);
    EXPECT_EQ(count("Fehler dbConnect(dbReconnect)!"), 5);
    EXPECT_EQ(pauses.size(), 5u);
    EXPECT_EQ(count("Die Schnittstellendatei"), 1);
    const std::string closing =
        "Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von DB-Verbindungproblemen "
        "nicht erstellt werden.";
    // The closing message, then the summary.
    EXPECT_NE(log_text().find(" " + closing + "\r\n"), std::string::npos) << log_text();
    // Without the time stamps the two lines can be compared as one text, which shows that nothing
    // is logged between them.
    EXPECT_NE(test::without_stamps(log_text())
                  .find(closing + "\r\nZusammenfassung: keine Datei geschrieben, "),
              std::string::npos)
        << log_text();
    // The same on standard error after the last attempt's cause, with where the log is.
    EXPECT_EQ(alarm_text(),
              "zeklor: Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: 5; ODBC-Diagnose: "
              "SQLSTATE HY000, nativer Code 4711: injected failure\nzeklor: " +
                  closing + " Exit-Code 99, Einzelheiten im Protokoll " +
                  workspace.log().lexically_normal().string() + "\n");
}

// A start that no reconnect can mend ends at once: no attempts, no waits, the reason on the
// line after the failed connect, the closing message, one line on standard error. A refused
// login only while the server is not open to everyone, and the answers of a network or a
// server starting up, are retried as before.
TEST_F(RunControlTest, StartThatCannotHealEndsAtOnce) {
    using Diagnostic = FaultyOdbc::Diagnostic;
    struct Case {
        const char* name;
        std::function<void()> set_up;
        int connects;        // start-up connect and reconnect attempts that reach the driver
        std::string reason;  // the line after the failed connect, from its start
    };
    const std::string settings = workspace.settings().string();
    // Makes every connect from the first one fail with these records. They are copied into the
    // returned function, since it runs only later, after the case's faults have been cleared.
    const auto refusing = [this](std::vector<Diagnostic> records) {
        return [this, records] {
            odbc.injected_diagnostics = records;
            odbc.fail(Op::Connect, 1, SQL_ERROR, true);
        };
    };
    // The connect count tells the kinds apart: 0 when the settings already fail, 1 when the
    // driver's answer is final, 6 for the start-up connect and five attempts. For a refusal the
    // native code 18456 decides and not the SQLSTATE, as the FreeTDS case with 42000 shows. The
    // order of the records matters too: with 4060 before it, the same 18456 is retried.
    const Case cases[] = {
        {"settings file missing", [&] { std::filesystem::remove(settings); }, 0,
         "Einstellungsdatei " + settings + " nicht lesbar: " + std::strerror(ENOENT) +
             " (Arbeitsverzeichnis " + std::filesystem::current_path().string() + ")"},
        {"settings file a directory",
         [&] {
             std::filesystem::remove(settings);
             std::filesystem::create_directory(settings);
         },
         0, "Einstellungsdatei " + settings + " nicht lesbar: ist ein Verzeichnis"},
        {"settings file failing while read",
         [&] {
             // Limits the fault to the settings file; otherwise reads of other files through the
             // same file system could meet it first.
             files.only_paths_with(workspace.settings().filename().string());
             files.fail(test::FileOp::Read, 1, EIO, true);
         },
         0, "Einstellungsdatei " + settings + " nicht lesbar: " + std::strerror(EIO)},
        // A value of 7 bytes has a byte of padding that the wrong key does not give; the
        // wrong key is named for every value, also one of 8 bytes that may look like a text.
        {"wrong key",
         [&] { workspace.write_settings("offline", "username", "password", "Other!1"); }, 0,
         "Einstellungsdatei " + settings +
             ": DATABASE, LOGIN, PASS nicht zu entschluesseln (falscher Schluessel"},
        {"value damaged",
         [&] {
             std::string text = test::read_file(settings);
             const std::string stored = EncryptHex("password", "Demo!24");
             // Ends the stored value in a character that is no hex digit. The key is right and the
             // other entries stay whole, so only PASS may be named, unlike the wrong key, which
             // names all three.
             text.replace(text.find(stored), stored.size(), stored.substr(0, 15) + "G");
             test::write_file(settings, text);
         },
         0, "Einstellungsdatei " + settings + ": PASS nicht zu entschluesseln (beschaedigter Wert"},
        {"DATABASE entry missing", [&] { workspace.remove_settings_entry("DATABASE"); }, 0,
         "Einstellungsdatei " + settings + ": kein Eintrag DATABASE "},
        {"LOGIN entry missing", [&] { workspace.remove_settings_entry("LOGIN"); }, 0,
         "Einstellungsdatei " + settings + ": kein Eintrag LOGIN "},
        {"LOGIN and PASS entries missing",
         [&] {
             workspace.remove_settings_entry("LOGIN");
             workspace.remove_settings_entry("PASS");
         },
         0, "Einstellungsdatei " + settings + ": kein Eintrag LOGIN, PASS "},
        {"unknown data source",
         refusing({{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found"}}), 1,
         "ODBC-Diagnose: SQLSTATE IM002, nativer Code 0: [unixODBC][Driver Manager]Data "
         "source name not found"},
        {"login refused", refusing({{"28000", 18456, "Login failed for user 'sa'."}}), 1,
         "ODBC-Diagnose: SQLSTATE 28000, nativer Code 18456: "},
        // FreeTDS gives the server's refusal with another SQLSTATE.
        {"login refused through FreeTDS",
         refusing({{"42000", 18456, "Login failed for user \"sa\""},
                   {"08001", 0, "Unable to connect to data source"}}),
         1, "ODBC-Diagnose: SQLSTATE 42000, nativer Code 18456: "},
        {"server in single-user mode",
         refusing({{"28000", 18461, "Login failed. Server is in single user mode."}}), 6,
         "ODBC-Diagnose: SQLSTATE 28000, nativer Code 18461: "},
        {"database starting up",
         refusing({{"42000", 4060, "Cannot open database requested by the login."},
                   {"28000", 18456, "Login failed for user 'sa'."}}),
         6, "ODBC-Diagnose: SQLSTATE 42000, nativer Code 4060: "},
        {"network", refusing({{"08001", 53, "Unable to establish connection"}}), 6,
         "ODBC-Diagnose: SQLSTATE 08001, nativer Code 53: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file, a folder or nothing under this name; a folder has
        // to go before the settings can be written there again.
        std::filesystem::remove_all(settings);
        workspace.write_settings("offline", "user", "password", "Demo!24");
        std::filesystem::remove(workspace.log());
        odbc.reset();
        odbc.injected_diagnostics.clear();
        files.reset();
        pauses.clear();
        // Has to come after the resets and the new settings file, which would undo what it sets
        // up.
        c.set_up();
        // Gives each case an empty standard error. The log gets the new stream before the old one
        // is closed, so it never holds a closed one, and the destructor closes only the last.
        std::FILE* previous = alarms;
        alarms = open_alarms();
        ctx.log.alarm_stream = alarms;
        std::fclose(previous);

        EXPECT_EQ(run_with({"x.imp", "MND"}), 99);
        EXPECT_TRUE(called.empty());
        EXPECT_EQ(odbc.calls(Op::Connect), c.connects);
        const bool at_once = c.connects <= 1;
        EXPECT_EQ(pauses.size(), at_once ? 0u : 5u);
        const std::string texts = test::without_stamps(log_text());
        // The log was removed before the run, so this is its very beginning: the failed connect
        // and, with no line between them, the reason.
        EXPECT_TRUE(
            texts.starts_with("Datenbankverbindung fehlgeschlagen, Fehler: -1\r\n" + c.reason))
            << texts;
        EXPECT_EQ(count("Versuch zur Wiederherstellung"), at_once ? 0 : 5);
        // The closing message, then the summary as the last line.
        const std::string closing =
            "Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von "
            "DB-Verbindungproblemen nicht erstellt werden.\r\nZusammenfassung: keine Datei "
            "geschrieben, ";
        const std::size_t at = texts.rfind(closing);
        ASSERT_NE(at, std::string::npos) << texts;
        // The next line end after the closing text is also the last two characters of the log, so
        // the summary is one line and nothing follows it.
        EXPECT_EQ(texts.find("\r\n", at + closing.size()), texts.size() - 2) << texts;
        // On standard error the cause in the log's words, then the closing line.
        const std::string alarm = alarm_text();
        EXPECT_EQ(std::count(alarm.begin(), alarm.end(), '\n'), 2) << alarm;
        // The cause is named as the log last gave it: the settings' reason alone when the driver
        // was never asked, the start-up message after one connect, and after six the message of
        // attempt 5, not one for each attempt.
        const std::string report = c.connects == 0   ? ""
                                   : c.connects == 1 ? "Datenbankverbindung fehlgeschlagen, "
                                                       "Fehler: -1; "
                                                     : "Fehler dbConnect(dbReconnect)! RC: -1 "
                                                       "Versuch-Nr.: 5; ";
        EXPECT_TRUE(alarm.starts_with("zeklor: " + report + c.reason)) << alarm;
        EXPECT_NE(alarm.find("\nzeklor: Die Schnittstellendatei vom Dateityp 'MND' konnte auf "
                             "Grund von DB-Verbindungproblemen nicht erstellt werden. Exit-Code "
                             "99, Einzelheiten im Protokoll "),
                  std::string::npos)
            << alarm;
    }
}

// A login refused at a reconnect between attempts (the password changed on the server) ends
// the reconnect at its first attempt, without its waits.
TEST_F(RunControlTest, RefusedLoginAtAReconnectEndsItAtOnce) {
    results = {2};
    odbc.injected_diagnostics = {{"28000", 18456, "Login failed for user 'x'."}};
    odbc.fail(Op::Connect, 2, SQL_ERROR, true);
    EXPECT_EQ(run_with({"x.imp", "MND"}), 99);
    EXPECT_EQ(called.size(), 1u);
    EXPECT_EQ(count("Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: "), 1);
    // Neither the minute after a failed reconnect nor the ten seconds before another export
    // attempt.
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(
        logged("Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von "
               "DB-Verbindungproblemen nicht erstellt werden."));
}

// The base version on a licence table of the embedded backend, with the start-up read
// failing once, for good, or not at all. The badge exporter stands in as a scripted one that
// notes what it was given and, as the badge exporters do, fails like a failed query while
// the base version is missing.
TEST_F(RunControlTest, BaseVersionThatCouldNotBeReadIsReadAgainAfterEachReconnect) {
    // Stands for "missing" in the list of versions seen and cannot be confused with the 0.0 of an
    // empty table. Being static, it can be used in the exporter's lambda without a capture.
    static constexpr double kMissing = -1;
    struct Case {
        const char* name;
        std::vector<Row> licences;
        bool fails = false;     // the start-up read's statement cannot be allocated
        bool for_good = false;  // nor can any later one
        int exit_code = 0;
        std::vector<double> seen;  // the base version of each attempt, kMissing if missing
        int read_failures = 0;
    };
    const std::vector<Row> installed{{"3633-001-01", "05.40"}, {"3633-001-02", "05.90"}};
    // An empty table is a version of 0.0 and no failure. A read that fails once costs one attempt:
    // the exporter sees it missing, the reconnect reads again and the second attempt gets 5.9.
    // Failing for good, it is read once at the start and once after each of four reconnects, five
    // failures for five attempts.
    const Case cases[] = {
        {"installed", installed, false, false, 0, {5.9}, 0},
        {"empty licence table", {}, false, false, 0, {0.0}, 0},
        {"read failing once", installed, true, false, 0, {kMissing, 5.9}, 1},
        {"read failing for good", installed, true, true, 99, std::vector<double>(5, kMissing), 5},
    };
    const test::Backend backend = test::test_backends().front();
    SuiteDb suite(backend);
    // Replaces the offline login of the constructor with the backend's, because the run takes its
    // login from the settings file.
    workspace.write_settings(backend.dsn, backend.user, backend.password, "Demo!24");
    odbc.offline = false;
    std::vector<double> seen;
    // Takes the place of the scripted exporter, so the script and the list of calls play no part
    // in this test. The failure it returns is one that leads to a reconnect, and with it to the
    // next read of the version.
    table.types[4].exporter = [&seen](Context& c) {  // IDN
        seen.push_back(c.state.base_version_missing ? kMissing : c.state.base_version);
        return c.state.base_version_missing ? kQueryFailed : kWritten;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite.create_table("QVSYSTEM", "QVS110LIZ", {{"LIZPRD"}, {"LIZVER"}});
        suite.insert("QVSYSTEM", "QVS110LIZ", {{"LIZPRD"}, {"LIZVER"}}, c.licences);
        std::filesystem::remove(workspace.log());
        odbc.reset();
        // The first statement of a run is that of the base version's read, so a fault on the first
        // allocation hits exactly this read. It has to be set after the reset, which would drop
        // it.
        if (c.fails) odbc.fail(Op::AllocStmt, 1, SQL_ERROR, c.for_good);
        pauses.clear();
        seen.clear();
        // Clears the version the case before has read, which could otherwise pass for one read in
        // this case.
        ctx.state = ProcessState{};
        EXPECT_EQ(run_with({"x.imp", "IDN"}), c.exit_code);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(count("Fehler in Fkt. SQLGetBaseVersion(). RC: -1"), c.read_failures);
        EXPECT_EQ(count("Versuch zur Wiederherstellung der Datenbankverbindung!"),
                  static_cast<int>(c.seen.size()) - 1);
        EXPECT_EQ(pauses.size(), c.seen.size() - 1);
        EXPECT_TRUE(logged(c.exit_code == 0
                               ? "Die Schnittstellendatei vom Dateityp 'IDN' wurde erstellt!"
                               : "Die Schnittstellendatei vom Dateityp 'IDN' konnte nicht "
                                 "erstellt werden!"))
            << log_text();
    }
}

// A base version that could not be read matters only to the badge files: another file is
// written in its first attempt, and no read is repeated without a reconnect.
TEST_F(RunControlTest, BaseVersionThatCouldNotBeReadIsNoFailureOfOtherFiles) {
    // Offline, the read's statement cannot be allocated.
    results = {1, 0};
    // The scripted 1 makes a second attempt without a reconnect, so the version is not read again:
    // two calls, but one read failure in the log, and the version still missing at the end.
    EXPECT_EQ(run_with({"x.imp", "MND"}), 0);
    EXPECT_EQ(called.size(), 2u);
    EXPECT_TRUE(ctx.state.base_version_missing);
    EXPECT_EQ(count("Fehler in Fkt. SQLGetBaseVersion(). RC: -1"), 1);
    EXPECT_TRUE(logged("Die Schnittstellendatei vom Dateityp 'MND' wurde erstellt!"));
}

TEST_F(RunControlTest, TargetPathOver199CharactersIsRefused) {
    // The limit itself is allowed: 199 characters are taken whole into the state, 200 are refused
    // as a wrong call before an exporter runs.
    EXPECT_EQ(run_with({std::string(199, 'p'), "MND"}), 0);
    EXPECT_EQ(ctx.state.target_path, std::string(199, 'p'));
    called.clear();
    EXPECT_EQ(run_with({std::string(200, 'p'), "MND"}), 90);
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(logged("Error: Dateiname laenger als 199 Zeichen !"));
}

TEST_F(RunControlTest, MissingCredentialKeyIsLoggedClearly) {
    // Leaves the key unset, which differs from a wrong key: the message names the environment
    // variable and not the entries that could not be decrypted.
    ctx.deployment.credential_key.reset();
    odbc.fail(Op::Connect, 1, SQL_ERROR, true);
    EXPECT_EQ(run_with({"x.imp", "MND"}), 99);
    EXPECT_TRUE(
        logged("Kein Schluessel fuer die Zugangsdaten: Umgebungsvariable "
               "ZEKLOR_CREDENTIAL_KEY ist nicht gesetzt"));
}

}  // namespace
}  // namespace zeklor
