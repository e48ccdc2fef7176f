// Broken set-ups, as a site's administrator meets them, through the built binary: a run ends at
// once with 99 where no attempt can mend it, says why on the line after the failed connect and
// in one line on standard error, and writes no file; `--check` finds the step that fails and
// writes nothing but its own line. On the demo workspace every step passes, on the SQL Server
// texts too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "db/session.h"
#include "platform/files.h"
#include "run/run_control.h"
#include "settings/cipher.h"
#include "state/deployment.h"
#include "support/db_test.h"
#include "support/demo_suite.h"
#ifdef _WIN32
#include "support/process.h"
#else
#include "support/odbc_interposer/interposed_run.h"
#endif
#include "support/suite_db.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

namespace fs = std::filesystem;
using test::read_file;

constexpr const char* kKey = "Check#7";
constexpr const char* kClosing =
    "Die Schnittstellendatei vom Dateityp 'MND' konnte auf Grund von DB-Verbindungproblemen "
    "nicht erstellt werden.";

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class SetupWorkspace {
  public:
    SetupWorkspace() {
        static const bool made = [] {
            test::make_demo_suite(2, 4);
            return true;
        }();
        (void)made;
        workspace.write_settings(test::kDemoDsn, "zeklor", "geheim", kKey);
    }

    // The built tool with `args` from `dir` (the working directory unless another is given),
    // with its waits skipped and written down where a preloaded library can do so.
    test::ProcessResult zeklor(const std::vector<std::string>& args,
                               std::map<std::string, std::string> env = {}) {
        env.emplace(kCredentialKeyVariable, kKey);
        const auto start = std::chrono::steady_clock::now();
#ifdef _WIN32
        test::ProcessResult r = test::run_program(ZEKLOR_BINARY, args, env);
#else
        env[test::kWaitLogVariable] = wait_log.string();
        test::ProcessResult r = test::run_interposed(ZEKLOR_BINARY, args, env);
#endif
        took = std::chrono::steady_clock::now() - start;
        return r;
    }
    std::vector<long long> waits() const {
#ifdef _WIN32
        return {};
#else
        return test::recorded_waits(wait_log);
#endif
    }
    // Everything the runs left in the output folder, but the lock the test holds.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(workspace.root() / "out")) {
            if (held.locked() && entry.path().extension() == ".lock") continue;
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::Workspace workspace;
    fs::path wait_log = workspace.root() / "waits";
    std::string target = workspace.out("mndstamm.imp").string();
    std::chrono::steady_clock::duration took{};
    FileLock held;  // a lock the test holds as a running export would
};

constexpr const char* kDemoJob = "DEMOJOB0000001";

struct BrokenSetUp {
    const char* name;
    std::function<void(SetupWorkspace&, std::map<std::string, std::string>&)> break_it;
    // The run: its exit code, the lines of its log after the connect failure line (from
    // their start; none when the log cannot be written), whether the file is written.
    int exit_code;
    std::vector<std::string> log_after_connect;
    // What each line on standard error holds: the cause, in the log's words, before the
    // closing line of a run that ends with 99.
    std::vector<std::string> stderr_starts;
    // The first step of --check that fails.
    std::string failing_step;
    // A job into its folder (out/job) instead of MND into out/mndstamm.imp.
    bool job = false;
    // Attempts are repeated, 10 s apart (a folder may appear), but never after a reconnect
    // wait.
    bool retried = false;
};

void PrintTo(const BrokenSetUp& c, std::ostream* os) {
    *os << c.name;
}

const std::string kSettings = (fs::path("..") / ".." / "Files" / "Quorvalis.Ini").string();
const std::string kClosingLine = "zeklor: " + std::string(kClosing) + " Exit-Code 99, ";
const std::string kSettingsCause = "zeklor: Einstellungsdatei " + kSettings;
const std::string kConnectCause = "zeklor: Datenbankverbindung fehlgeschlagen, Fehler: -1; ";

// unixODBC lists its data sources, and the check looks the name up there; what Wine's
// driver manager lists is its own.
#ifdef _WIN32
const std::string kUnknownSourceStep = "FEHLER Datenquelle bekannt: ";
#else
const std::string kUnknownSourceStep =
    "FEHLER Datenquelle bekannt: der DATABASE-Wert steht nicht in der Liste der Datenquellen";
#endif

BrokenSetUp entry_missing(const char* name, const char* key) {
    return {name,
            [key](SetupWorkspace& w, auto&) { w.workspace.remove_settings_entry(key); },
            kExitNotWritten,
            {"Einstellungsdatei " + kSettings + ": kein Eintrag " + key + " "},
            {kSettingsCause + ": kein Eintrag " + key + " ", kClosingLine},
            std::string("FEHLER Wert ") + key + ": kein Eintrag"};
}

const BrokenSetUp kBrokenSetUps[] = {
    {"SettingsMissing",
     [](SetupWorkspace& w, auto&) { fs::remove(w.workspace.settings()); },
     kExitNotWritten,
     {"Einstellungsdatei " + kSettings + " nicht lesbar: "},
     {kSettingsCause + " nicht lesbar: ", kClosingLine},
     "FEHLER Arbeitsverzeichnis "},
    {"SettingsAFolder",
     [](SetupWorkspace& w, auto&) {
         fs::remove(w.workspace.settings());
         fs::create_directory(w.workspace.settings());
     },
     kExitNotWritten,
     {"Einstellungsdatei " + kSettings + " nicht lesbar: ist ein Verzeichnis"},
     {kSettingsCause + " nicht lesbar: ist ein Verzeichnis", kClosingLine},
     "FEHLER Einstellungsdatei lesbar: "},
    // Every value is named, also one that may look like a text under the wrong key.
    {"WrongKey",
     [](SetupWorkspace&, auto& env) { env[kCredentialKeyVariable] = "Wrong#1"; },
     kExitNotWritten,
     {"Einstellungsdatei " + kSettings +
      ": DATABASE, LOGIN, PASS nicht zu entschluesseln (falscher Schluessel"},
     {kSettingsCause + ": DATABASE, LOGIN, PASS nicht zu entschluesseln (falscher Schluessel",
      kClosingLine},
     "FEHLER Wert DATABASE: nicht zu entschluesseln, falscher Schluessel"},
    {"KeyMissing",
     [](SetupWorkspace&, auto& env) { env[kCredentialKeyVariable] = ""; },
     kExitNotWritten,
     {kClosing},
     {"zeklor: Kein Schluessel fuer die Zugangsdaten: Umgebungsvariable ZEKLOR_CREDENTIAL_KEY",
      kClosingLine},
     "FEHLER Schluessel: ZEKLOR_CREDENTIAL_KEY nicht gesetzt"},
    {"ValueDamaged",
     [](SetupWorkspace& w, auto&) {
         std::string text = read_file(w.workspace.settings());
         const std::string stored = EncryptHex("geheim", kKey);
         text.replace(text.find(stored), stored.size(), stored.substr(0, 15));
         test::write_file(w.workspace.settings(), text);
     },
     kExitNotWritten,
     {"Einstellungsdatei " + kSettings + ": PASS nicht zu entschluesseln (beschaedigter Wert"},
     {kSettingsCause + ": PASS nicht zu entschluesseln (beschaedigter Wert", kClosingLine},
     "FEHLER Wert PASS: beschaedigt"},
    entry_missing("DatabaseEntryMissing", "DATABASE"),
    entry_missing("LoginEntryMissing", "LOGIN"),
    entry_missing("PassEntryMissing", "PASS"),
    {"UnknownDataSource",
     [](SetupWorkspace& w, auto&) {
         w.workspace.write_settings("no_such_data_source", "zeklor", "geheim", kKey);
     },
     kExitNotWritten,
     {"ODBC-Diagnose: SQLSTATE IM002, "},
     {kConnectCause + "ODBC-Diagnose: SQLSTATE IM002, ", kClosingLine},
     kUnknownSourceStep},
    {"WrongWorkingDirectory",
     [](SetupWorkspace& w, auto&) { fs::current_path(w.workspace.root()); },
     kExitNotWritten,
     {},  // the log two levels above the root is not there
     {"zeklor: Protokoll ", kSettingsCause + " nicht lesbar: ",
      "zeklor: " + std::string(kClosing) + " Exit-Code 99; das Protokoll "},
     "FEHLER Arbeitsverzeichnis "},
    {"LogFolderMissing",
     [](SetupWorkspace& w, auto&) { fs::remove_all(w.workspace.log().parent_path()); },
     kExitWritten,
     {},
     {"zeklor: Protokoll "},
     "FEHLER Protokoll "},
    {"LogAFolder",
     [](SetupWorkspace& w, auto&) { fs::create_directory(w.workspace.log()); },
     kExitWritten,
     {},
     {"zeklor: Protokoll "},
     "FEHLER Protokoll "},
    // Held by a running export: the run ends at once, the check names the lock.
    {"LockHeld",
     [](SetupWorkspace& w, auto&) {
         ASSERT_EQ(w.held.lock(w.target + ".lock"), FileLock::Outcome::Locked);
     },
     kExitNotWritten,
     {},
     {"mndstamm.imp wird gerade von einem anderen Lauf erstellt (Sperre ",
      "zeklor: Die Schnittstellendatei vom Dateityp 'MND' konnte nicht erstellt werden! "
      "Exit-Code 99, "},
     "FEHLER Sperre "},
#ifndef _WIN32
    // Retried 10 s apart, which only the preloaded library skips.
    // The cause names the target's folder, whichever step meets it first.
    {"OutputFolderMissing",
     [](SetupWorkspace& w, auto&) { fs::remove_all(w.workspace.root() / "out"); },
     kExitNotWritten,
     {},
     {"zeklor: ",
      "zeklor: Die Schnittstellendatei vom Dateityp 'MND' konnte nicht erstellt "
      "werden! Exit-Code 99, "},
     "FEHLER Zielordner ",
     false,
     true},
    {"JobFolderMissing",
     [](SetupWorkspace&, auto&) {},
     kExitNotWritten,
     {},
     {"zeklor: ", "zeklor: Die Schnittstellendatei vom Dateityp '" + std::string(kDemoJob) +
                      "' konnte nicht erstellt werden! Exit-Code 99, "},
     "FEHLER Auftragsordner ",
     true,
     true},
    // The C library of Windows takes its locale from the system, not from the environment;
    // Windows keeps its data sources in the registry.
    {"LocaleNotInstalled",
     [](SetupWorkspace&, auto& env) { env["LC_ALL"] = "xx_XX.UTF-8"; },
     kExitWritten,
     {},
     {"zeklor: Die Locale LC_ALL=xx_XX.UTF-8 ist nicht installiert: "},
     "FEHLER Locale: LC_ALL=xx_XX.UTF-8 ist nicht installiert"},
    {"DataSourceFileUnreadable",
     [](SetupWorkspace& w, auto& env) {
         const fs::path folder = w.workspace.root() / "odbc.ini";
         fs::create_directory(folder);
         env["ODBCINI"] = folder.string();
     },
     kExitNotWritten,
     {"ODBC-Diagnose: SQLSTATE IM002, "},
     {kConnectCause + "ODBC-Diagnose: SQLSTATE IM002, ", kClosingLine},
     "FEHLER Datenquellen-Dateien: "},
#endif
};

class BrokenSetUpTest : public ::testing::TestWithParam<BrokenSetUp> {};

TEST_P(BrokenSetUpTest, RunEndsAtOnceSayingWhyAndCheckFindsTheStep) {
    const BrokenSetUp& c = GetParam();
    SetupWorkspace w;
    std::map<std::string, std::string> env;
    c.break_it(w, env);
    const fs::path log = w.workspace.log();

    const std::string target = c.job ? (w.workspace.root() / "out" / "job").string() : w.target;
    const std::string type = c.job ? kDemoJob : "MND";
    test::ProcessResult r = w.zeklor({target, type}, env);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    for (long long wait : w.waits()) {
        EXPECT_TRUE(c.retried && wait == 10'000) << "a wait of " << wait << " ms";
    }
    // The cause names the folder that is missing.
    if (c.retried) {
        EXPECT_NE(r.err.find((fs::path("out") / (c.job ? "job" : "")).string()), std::string::npos)
            << r.err;
    }
    EXPECT_LT(w.took, std::chrono::seconds(30));
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(count_lines(r.err), c.stderr_starts.size()) << r.err;
    for (std::size_t i = 0; i < c.stderr_starts.size(); ++i) {
        EXPECT_TRUE(err[i].starts_with("zeklor: ")) << r.err;
        EXPECT_NE(err[i].find(c.stderr_starts[i]), std::string::npos) << r.err;
    }
    if (c.exit_code == kExitNotWritten && fs::exists(w.workspace.root() / "out")) {
        EXPECT_TRUE(w.outputs().empty());
    }
    if (!c.log_after_connect.empty()) {
        const std::vector<std::string> texts = lines_of(test::without_stamps(read_file(log)));
        auto failed =
            std::find(texts.begin(), texts.end(), "Datenbankverbindung fehlgeschlagen, Fehler: -1");
        ASSERT_NE(failed, texts.end()) << read_file(log);
        for (const std::string& expected : c.log_after_connect) {
            ASSERT_NE(++failed, texts.end());
            EXPECT_TRUE(failed->starts_with(expected)) << *failed;
        }
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], kClosing);
        EXPECT_EQ(test::without_seconds(texts.back()), "Zusammenfassung: keine Datei geschrieben");
    }

    // The check, on the same set-up, with a file that the log must not lose.
    const std::string log_before = fs::is_regular_file(log) ? read_file(log) : "";
    const bool out_there = fs::exists(w.workspace.root() / "out");
    if (out_there) {
        for (const auto& entry : fs::directory_iterator(w.workspace.root() / "out")) {
            if (entry.path().extension() != ".lock") fs::remove_all(entry.path());
        }
    }
    test::ProcessResult check = w.zeklor({"--check", target, type}, env);
    EXPECT_EQ(check.exit_code, kExitNotWritten);
    const std::vector<std::string> steps = lines_of(check.out);
    // A note (a site file that only SLD reads) is no failure.
    auto first_failed = std::find_if(steps.begin(), steps.end(), [](const std::string& line) {
        return line.starts_with("FEHLER ") || line.starts_with("offen ");
    });
    ASSERT_NE(first_failed, steps.end()) << check.out;
    EXPECT_TRUE(first_failed->starts_with(c.failing_step)) << check.out;
    if (out_there) {
        EXPECT_TRUE(w.outputs().empty()) << "the check wrote into the target's folder";
    }
    // The check leaves nothing a later run could trip on: no log where there was none.
    if (log_before.empty()) {
        EXPECT_FALSE(fs::is_regular_file(log)) << "the check created the log";
    }
    EXPECT_EQ(check.err, "");
    if (fs::is_regular_file(log)) {
        // Nothing but its own line.
        const std::string added = read_file(log).substr(log_before.size());
        EXPECT_EQ(count_lines(added), 1u) << added;
        EXPECT_NE(added.find(" Einrichtungspruefung (--check): "), std::string::npos) << added;
    }
}

INSTANTIATE_TEST_SUITE_P(SetUps, BrokenSetUpTest, ::testing::ValuesIn(kBrokenSetUps),
                         [](const auto& set_up) { return std::string(set_up.param.name); });

// A mistyped job key is no failure (the suite may rely on exit code 0), but says so in one
// line on standard error, where cron mail shows it; the summary counts no record.
TEST(JobWithoutRowsTest, ExitsWith0AndSaysSoOnStandardError) {
    SetupWorkspace w;
    const std::string folder = (w.workspace.root() / "out").string();
    test::ProcessResult r = w.zeklor({folder, "DEMOJOB000000X"});
    EXPECT_EQ(r.exit_code, kExitWritten);
    EXPECT_EQ(r.err,
              "zeklor: Download-Auftrag 'DEMOJOB000000X' hat keine Zeilen: keine Updatedatei "
              "geschrieben (Exit-Code 0; den Auftragsschluessel pruefen)\n");
    EXPECT_TRUE(w.outputs().empty());
    std::vector<std::string> texts = lines_of(test::without_stamps(read_file(w.workspace.log())));
    if (!texts.empty() && texts.back().empty()) texts.pop_back();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2],
              "Die Schnittstellendatei vom Dateityp 'DEMOJOB000000X' wurde erstellt!");
    EXPECT_EQ(test::without_seconds(texts.back()),
              "Zusammenfassung: Datensaetze idstamm_upd.imp 0, aswbkl_upd.imp 0, "
              "mgsst20p_upd.imp 0, mgsst35p_upd.imp 0, mgsst41p_upd.imp 0");
}

// The demo workspace on every backend: every step of the check passes, the log gets one line
// and no file is written; a run then writes its file as before.
class SetupCheckTest : public ::testing::TestWithParam<test::Backend> {};

TEST_P(SetupCheckTest, DemoWorkspacePassesEveryStep) {
    const test::Backend& backend = GetParam();
    SetupWorkspace w;
    // A demo of its own: other tests make theirs behind the same data sources.
    test::make_demo_suite(2, 4);
    if (backend.dialect != Dialect::Sqlite) {
        test::copy_demo_suite(backend);
        w.workspace.write_settings(backend.dsn, backend.user, backend.password, kKey);
    }
    // The site files of the balance file, and a log that is there (the check appends to one,
    // and creates none).
    test::write_file(w.workspace.workdir() / "SaldoVKT.ini",
                     "[Saldenfelder]\r\nF01=SA1\r\nT01=Gleitzeit\r\n");
    fs::create_directories(w.workspace.root() / "transfer" / "ZUNB");
    test::write_file(w.workspace.root() / "transfer" / "ZUNB" / "PraemienZUNB.txt", "");
    test::write_file(w.workspace.log(), "");
    test::ProcessResult check = w.zeklor({"--check", w.target, "SLD"});
    EXPECT_EQ(check.exit_code, kExitWritten) << check.out;
    const std::vector<std::string> steps = lines_of(check.out);
    for (const std::string& step : steps) EXPECT_TRUE(step.starts_with("ok     ")) << step;
    EXPECT_NE(check.out.find("ok     Mandanten: 2\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("SaldoVKT.ini: 1 frei belegte Felder\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("\nok     Sperre "), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(w.outputs().empty());
    EXPECT_EQ(test::without_stamps(read_file(w.workspace.log())),
              "Einrichtungspruefung (--check): " + std::to_string(steps.size()) + " von " +
                  std::to_string(steps.size()) + " Schritten ok\r\n");
    // Nothing of the login on the console either.
    for (const std::string& secret : {std::string("geheim"), std::string(kKey), backend.password}) {
        if (!secret.empty()) {
            EXPECT_EQ(check.out.find(secret), std::string::npos) << secret;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SetupCheckTest, ::testing::ValuesIn(test::test_backends()),
                         [](const auto& backend_info) {
                             return test::backend_name(backend_info.param);
                         });

// A password the server refuses, on the SQL Server texts: the login's refusal (native 18456,
// which FreeTDS gives with SQLSTATE 42000 and Microsoft's driver with 28000) ends the run at
// once, without the reconnect waits, and the check names the login step.
TEST(SqlServerSetupCheckTest, RefusedLoginEndsTheRunAtOnceAndFailsTheLoginStep) {
    const std::vector<test::Backend> backends = test::test_backends();
    auto server = std::find_if(backends.begin(), backends.end(), [](const test::Backend& b) {
        return b.dialect == Dialect::SqlServer;
    });
    if (server == backends.end()) GTEST_SKIP() << "no SQL Server data source";
    SetupWorkspace w;
    w.workspace.write_settings(server->dsn, server->user, server->password + "-wrong", kKey);
    test::ProcessResult r = w.zeklor({w.target, "MND"});
    EXPECT_EQ(r.exit_code, kExitNotWritten);
    EXPECT_TRUE(w.waits().empty()) << "a reconnect wait";
    const std::string log = read_file(w.workspace.log());
    EXPECT_NE(log.find("Fehler: -1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(", nativer Code 18456: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Versuch zur Wiederherstellung"), std::string::npos) << log;
    EXPECT_EQ(log.find(server->password), std::string::npos);
    // The refusal on standard error, then the closing line.
    EXPECT_EQ(count_lines(r.err), 2u) << r.err;
    EXPECT_TRUE(r.err.starts_with(kConnectCause + "ODBC-Diagnose: SQLSTATE ")) << r.err;
    EXPECT_NE(r.err.find(", nativer Code 18456: "), std::string::npos) << r.err;

    test::ProcessResult check = w.zeklor({"--check"});
    EXPECT_EQ(check.exit_code, kExitNotWritten);
    EXPECT_NE(check.out.find("\nFEHLER Verbindung und Anmeldung: SQLSTATE "), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Abhilfe: LOGIN und PASS"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace zeklor
