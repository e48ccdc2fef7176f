// Every exporter of the dispatch table and the selective run, through run control on a small
// demo suite database, with each ODBC step they take made to fail in turn (see
// fault_matrix.h). After every case: the exit code, the exporter's result in each
// attempt, the log, the pauses, the files, and that no statement and no file is left open.
#include "e2e/fault_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/session.h"
#include "frame/export_frame.h"
#include "run/run_control.h"
#include "support/faulty_odbc.h"

namespace zeklor {
namespace {

using std::chrono::milliseconds;
using test::calls_of;
using test::Case;
using test::FaultyOdbc;
using test::Op;
using test::Phase;
using test::Profile;
using test::RunRecord;
using test::Subject;
using Lines = std::vector<std::string>;

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The closing texts of run control.
std::string written(const Subject& s) {
    return "Die Schnittstellendatei vom Dateityp '" + s.type_text + "' wurde erstellt!";
}
std::string not_written(const Subject& s) {
    return "Die Schnittstellendatei vom Dateityp '" + s.type_text +
           "' konnte nicht erstellt werden!";
}
std::string connection_lost(const Subject& s) {
    return "Die Schnittstellendatei vom Dateityp '" + s.type_text +
           "' konnte auf Grund von DB-Verbindungproblemen nicht erstellt werden.";
}

// The texts of the session about the connection.
const std::string kStartUpFailed = "Datenbankverbindung fehlgeschlagen, Fehler: -1";
const std::string kAnnounced = ". Versuch zur Wiederherstellung der Datenbankverbindung!";
const std::string kRefused = "Fehler dbConnect(dbReconnect)! RC: -1 Versuch-Nr.: ";
const std::string kRestored = "Die Verbindung zur Datenbank wurde wiederhergestellt!";
// The texts of a base version that could not be read, and of a badge file not written for it.
const std::string kBaseVersionFailed = "Fehler in Fkt. SQLGetBaseVersion(). RC: ";
const std::string kNoBaseVersion = "Basisversion nicht gelesen: Datei ";

// One reconnect: `refused` attempts that fail, then, when `restored`, one that succeeds.
Lines reconnect(int refused, bool restored) {
    Lines lines;
    for (int i = 1; i <= refused; ++i) {
        lines.push_back(std::to_string(i) + kAnnounced);
        lines.push_back(kRefused + std::to_string(i));
    }
    if (restored) {
        lines.push_back(std::to_string(refused + 1) + kAnnounced);
        lines.push_back(kRestored);
    }
    return lines;
}
const Lines kRestoredAtOnce = reconnect(0, true);
const Lines kNeverRestored = reconnect(Session::kReconnectAttempts, false);

// The log's texts about the connection, in order.
Lines connection_lines(const Lines& log) {
    Lines lines;
    for (const std::string& line : log) {
        if (line == kStartUpFailed || line == kRestored || line.ends_with(kAnnounced) ||
            line.starts_with(kRefused)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<milliseconds> waits(std::size_t count, milliseconds each) {
    return std::vector<milliseconds>(count, each);
}

// An error text of the tool with the code an injected failure gives: -1, or the native code
// of the diagnostic record where the failing step hands that on.
bool is_error_line(const std::string& line) {
    return line.starts_with("Fehler") &&
           (line.ends_with(" RC: -1") ||
            line.ends_with(" RC: " + std::to_string(FaultyOdbc::kInjectedNative)));
}

// The first text the run logged beyond what the clean run logs up to there is the failing
// step's error text.
void expect_error_line_after_clean_prefix(const RunRecord& r, const Profile& profile) {
    const Lines& clean = profile.clean.log;
    auto at = std::mismatch(r.log.begin(), r.log.end(), clean.begin(), clean.end()).first;
    ASSERT_NE(at, r.log.end()) << "nothing logged beyond the clean run's texts";
    EXPECT_TRUE(is_error_line(*at)) << "first text beyond the clean run's: " << *at;
}

// The line that follows the report of every injected failure of a connect or a statement
// step: the records the failing call left, here the fault injector's.
const std::string kInjectedDiagnostic = "ODBC-Diagnose: SQLSTATE HY000, nativer Code " +
                                        std::to_string(FaultyOdbc::kInjectedNative) +
                                        ": injected failure";

bool reports_failure(const std::string& line) {
    return is_error_line(line) || line == kStartUpFailed || line.starts_with(kRefused);
}

// Takes the diagnostic lines out of the log, so that the other checks see the texts they
// always saw: each must follow a report of a failure and carry the injected record, and
// every report of a failure whose call left records must be followed by one.
void expect_diagnostics_after_reports(const Case& c, RunRecord& r) {
    Lines others;
    std::size_t reports = 0, diagnostics = 0;
    for (std::size_t i = 0; i < r.log.size(); ++i) {
        const std::string& line = r.log[i];
        if (!line.starts_with("ODBC-Diagnose: ")) {
            if (reports_failure(line)) ++reports;
            others.push_back(line);
            continue;
        }
        ++diagnostics;
        EXPECT_EQ(line, kInjectedDiagnostic);
        EXPECT_TRUE(i > 0 && reports_failure(r.log[i - 1]))
            << "diagnostics after " << (i > 0 ? r.log[i - 1] : "nothing");
    }
    // A failed allocation of the environment leaves no handle to ask.
    if (c.op != Op::AllocEnv && reports > 0) {
        EXPECT_GT(diagnostics, 0u) << "no failure report was followed by its diagnostics";
    }
    r.log = others;
}

std::size_t records(const std::string& file) {
    return static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n'));
}

// The whole file, as the clean run wrote it; for a selective run every update file, as a
// clean run wrote it: a repeated job starts them afresh.
void expect_whole_files(const Profile& profile, const RunRecord& r) {
    EXPECT_EQ(r.files, profile.clean.files);
}

// Whatever a case ends with, the output folder holds no temporary file and no file a clean
// run does not write; a run that ends without writing leaves no file at all.
void expect_no_cut_files(const Profile& profile, const RunRecord& r) {
    for (const auto& [name, bytes] : r.files) {
        EXPECT_EQ(profile.clean.files.count(name), 1u) << name << " left in the output folder";
    }
    if (r.exit_code != kExitWritten) {
        EXPECT_TRUE(r.files.empty()) << r.files.size() << " files left by a run not written";
    }
}

// The failure was ignored as the rules say: the file written in the first attempt, with
// every record, and nothing logged about it beyond `logged`.
void expect_ignored(const Profile& profile, const RunRecord& r, const Lines& logged = {}) {
    EXPECT_EQ(r.exit_code, kExitWritten);
    EXPECT_EQ(r.results, std::vector<int>{kWritten});
    EXPECT_EQ(r.log, logged + profile.clean.log);
    EXPECT_TRUE(r.pauses.empty());
    ASSERT_EQ(r.files.size(), profile.clean.files.size());
    for (const auto& [name, bytes] : profile.clean.files) {
        ASSERT_EQ(r.files.count(name), 1u) << name;
        EXPECT_EQ(records(r.files.at(name)), records(bytes)) << name;
    }
}

// The first attempt failed on a query, and after `reconnect_texts` (with `refused`
// attempts, each followed by its wait) the second one wrote the whole file.
void expect_recovered(const Profile& profile, const RunRecord& r, const Lines& reconnect_texts,
                      std::size_t refused) {
    EXPECT_EQ(r.exit_code, kExitWritten);
    ASSERT_EQ(r.results, (std::vector<int>{kQueryFailed, kWritten}));
    // The first attempt's texts up to the failure and its error texts, the reconnect, then
    // every text of the clean run.
    expect_error_line_after_clean_prefix(r, profile);
    const Lines& clean = profile.clean.log;
    const std::size_t tail = clean.size() + reconnect_texts.size();
    ASSERT_GT(r.log.size(), tail);
    EXPECT_EQ(Lines(r.log.end() - static_cast<long>(tail), r.log.end()), reconnect_texts + clean);
    EXPECT_EQ(connection_lines(r.log), reconnect_texts);
    EXPECT_EQ(r.pauses, waits(refused, Session::kReconnectWait) + waits(1, kAttemptPause));
    expect_whole_files(profile, r);
}

// Every attempt failed on a query: 99 after the fifth, with a reconnect after each of the
// first four.
void expect_given_up(const Subject& subject, const Profile& profile, const RunRecord& r) {
    EXPECT_EQ(r.exit_code, kExitNotWritten);
    EXPECT_EQ(r.results, std::vector<int>(kExportAttempts, kQueryFailed));
    expect_error_line_after_clean_prefix(r, profile);
    EXPECT_GE(std::count_if(r.log.begin(), r.log.end(), is_error_line), kExportAttempts)
        << "an attempt failed without its error text";
    Lines reconnects;
    for (int i = 1; i < kExportAttempts; ++i) reconnects = reconnects + kRestoredAtOnce;
    EXPECT_EQ(connection_lines(r.log), reconnects);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back(), not_written(subject));
    EXPECT_EQ(r.pauses, waits(kExportAttempts - 1, kAttemptPause));
}

// A block lookup's statement failed once: the records' own lookups answered instead, and
// the run is the clean one.
void expect_absorbed(const Profile& profile, const RunRecord& r) {
    EXPECT_EQ(r.exit_code, kExitWritten);
    EXPECT_EQ(r.results, std::vector<int>{kWritten});
    EXPECT_EQ(r.log, profile.clean.log);
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(r.files, profile.clean.files);
}

void expect_connect_case(const Subject& subject, const Case& c, const Profile& profile,
                         const RunRecord& r) {
    if (!c.persistent) {
        // The reconnect that follows a failed start-up connect repairs it.
        EXPECT_EQ(r.exit_code, kExitWritten);
        EXPECT_EQ(r.results, std::vector<int>{kWritten});
        EXPECT_EQ(r.log, Lines{kStartUpFailed} + kRestoredAtOnce + profile.clean.log);
        EXPECT_TRUE(r.pauses.empty());
        EXPECT_EQ(r.files, profile.clean.files);
        return;
    }
    // Unreachable at start-up: 99 after the reconnect, nothing exported, the closing text of
    // the connection problems.
    EXPECT_EQ(r.exit_code, kExitNotWritten);
    EXPECT_TRUE(r.results.empty());
    EXPECT_EQ(r.log, Lines{kStartUpFailed} + kNeverRestored + Lines{connection_lost(subject)});
    EXPECT_EQ(r.pauses, waits(Session::kReconnectAttempts, Session::kReconnectWait));
    EXPECT_TRUE(r.files.empty());
}

void expect_reconnect_case(const Subject& subject, const Case& c, const Profile& profile,
                           const RunRecord& r) {
    const auto five_waits = waits(Session::kReconnectAttempts, Session::kReconnectWait);
    if (c.after == 1 && !c.persistent) {
        // Repaired in its second attempt: the second export attempt writes the file.
        return expect_recovered(profile, r, reconnect(1, true), 1);
    }
    const int attempts = c.after == 1 ? 1 : c.persistent ? 2 : kExportAttempts;
    EXPECT_EQ(r.results, std::vector<int>(static_cast<std::size_t>(attempts), kQueryFailed));
    EXPECT_EQ(r.exit_code, kExitNotWritten);
    expect_error_line_after_clean_prefix(r, profile);
    ASSERT_FALSE(r.log.empty());
    if (c.after == 1) {
        EXPECT_EQ(connection_lines(r.log), kNeverRestored);
        EXPECT_EQ(r.log.back(), connection_lost(subject));
        EXPECT_EQ(r.pauses, five_waits);
    } else if (c.persistent) {
        EXPECT_EQ(connection_lines(r.log), kRestoredAtOnce + kNeverRestored);
        EXPECT_EQ(r.log.back(), connection_lost(subject));
        EXPECT_EQ(r.pauses, waits(1, kAttemptPause) + five_waits);
    } else {
        // Repaired in its second attempt; the export goes on failing until the fifth.
        EXPECT_EQ(connection_lines(r.log),
                  kRestoredAtOnce + reconnect(1, true) + kRestoredAtOnce + kRestoredAtOnce);
        EXPECT_EQ(r.log.back(), not_written(subject));
        EXPECT_EQ(r.pauses, waits(1, kAttemptPause) + waits(1, Session::kReconnectWait) +
                                waits(3, kAttemptPause));
    }
}

// A failed base-version read at start-up is logged first. A badge file is not written from
// it: each attempt fails as on a failed query, before the file is touched, until the read
// repeated after the reconnect succeeds. The other files do not depend on it.
void expect_start_up_lookup_case(const Subject& subject, const Case& c, const Profile& profile,
                                 const RunRecord& r) {
    ASSERT_FALSE(r.log.empty());
    const Lines read_failed{r.log.front()};
    EXPECT_TRUE(r.log.front().starts_with(kBaseVersionFailed) && is_error_line(r.log.front()))
        << r.log.front();
    if (subject.uses_base_version) {
        if (c.persistent) {
            EXPECT_TRUE(r.files.empty()) << r.files.size() << " files written";
            return expect_given_up(subject, profile, r);
        }
        // The first attempt refused the file.
        ASSERT_GT(r.log.size(), 1u);
        EXPECT_TRUE(r.log[1].starts_with(kNoBaseVersion)) << r.log[1];
        return expect_recovered(profile, r, kRestoredAtOnce, 0);
    }
    if (!c.persistent) return expect_ignored(profile, r, read_failed);
    const bool export_calls_it =
        calls_of(profile.clean.calls, c.op) > calls_of(profile.start_up, c.op);
    if ((subject.ignores_lookup_failures || !export_calls_it) &&
        r.results == std::vector<int>{kWritten}) {
        return expect_ignored(profile, r, read_failed);
    }
    expect_given_up(subject, profile, r);
}

// The summary after the closing message: the records of each file written, counted in the
// files themselves.
void expect_summary(const RunRecord& r) {
    if (r.exit_code != kExitWritten) {
        EXPECT_EQ(r.summary, "Zusammenfassung: keine Datei geschrieben");
        return;
    }
    const auto records = [](const std::string& text) {
        return std::to_string(std::count(text.begin(), text.end(), '\n'));
    };
    auto interface = r.files.find("interface.imp");
    if (interface != r.files.end()) {
        EXPECT_TRUE(r.summary.starts_with("Zusammenfassung: " + records(interface->second) +
                                          " Datensaetze in "))
            << r.summary;
        EXPECT_TRUE(r.summary.ends_with("interface.imp")) << r.summary;
        return;
    }
    std::string files;
    for (const UpdateFile& file : kUpdateFiles) {
        auto written = r.files.find(file.name);
        files += std::string(files.empty() ? "" : ", ") + file.name + " " +
                 (written == r.files.end() ? "0" : records(written->second));
    }
    EXPECT_EQ(r.summary, "Zusammenfassung: Datensaetze " + files);
}

void expect_case(const Subject& subject, const Case& c, const Profile& profile, RunRecord& r) {
    // A run that ends with 99 says on standard error why, in the words of the log (a text
    // it logged, or a report and the reason it logged right after it, joined by "; "), then
    // its closing message with the exit code; another says nothing there.
    if (r.exit_code == kExitNotWritten) {
        ASSERT_EQ(std::count(r.alarms.begin(), r.alarms.end(), '\n'), 2) << r.alarms;
        const std::string cause = r.alarms.substr(0, r.alarms.find('\n'));
        const std::string closing = r.alarms.substr(cause.size() + 1);
        ASSERT_TRUE(cause.starts_with("zeklor: ")) << r.alarms;
        bool logged = false;
        for (std::size_t i = 0; i < r.log.size() && !logged; ++i) {
            logged = cause == "zeklor: " + r.log[i] ||
                     (i + 1 < r.log.size() && cause == "zeklor: " + r.log[i] + "; " + r.log[i + 1]);
        }
        EXPECT_TRUE(logged) << cause;
        EXPECT_TRUE(closing.starts_with("zeklor: " + r.log.back() + " Exit-Code 99, ")) << r.alarms;
    } else {
        EXPECT_EQ(r.alarms, "");
    }
    expect_summary(r);
    expect_diagnostics_after_reports(c, r);
    EXPECT_EQ(r.open_statements, 0u) << "statements left open";
    EXPECT_FALSE(r.file_open) << "file left open";
    expect_no_cut_files(profile, r);
    switch (c.phase) {
        case Phase::Connect:
            return expect_connect_case(subject, c, profile, r);
        case Phase::Reconnect:
            return expect_reconnect_case(subject, c, profile, r);
        case Phase::StartUpLookup:
            return expect_start_up_lookup_case(subject, c, profile, r);
        case Phase::Export:
            if (test::absorbed_by_block_lookups(profile, c)) return expect_absorbed(profile, r);
            break;
    }
    if (subject.ignores_lookup_failures && r.results == std::vector<int>{kWritten}) {
        return expect_ignored(profile, r);
    }
    if (c.persistent) return expect_given_up(subject, profile, r);
    expect_recovered(profile, r, kRestoredAtOnce, 0);
}

class FaultMatrixTest : public ::testing::TestWithParam<Subject> {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    RunRecord run(const std::string& type_text,
                  const std::function<void(FaultyOdbc&)>& faults) const {
        return workspace.run(type_text, GetParam().selective, faults);
    }

    test::MatrixWorkspace workspace;
};

TEST_P(FaultMatrixTest, EveryFailingStepIsLoggedRetriedAndLeavesNothingOpen) {
    const Subject& subject = GetParam();
    const auto no_faults = [](FaultyOdbc&) {};
    Profile profile;
    profile.connect = workspace.connect_calls();
    // A type text that names no type: run control stops right after the start-up.
    profile.start_up = run("---", no_faults).calls;
    profile.clean = run(subject.type_text, no_faults);
    ASSERT_EQ(profile.clean.exit_code, kExitWritten) << ::testing::PrintToString(profile.clean.log);
    ASSERT_EQ(profile.clean.results, std::vector<int>{kWritten});
    ASSERT_FALSE(profile.clean.files.empty());
    ASSERT_FALSE(profile.clean.log.empty());
    ASSERT_EQ(profile.clean.log.back(), written(subject));
    ASSERT_EQ(profile.clean.open_statements, 0u);
    ASSERT_FALSE(profile.clean.file_open);
    ASSERT_GT(calls_of(profile.connect, Op::Connect), 0);
    const std::optional<Case> trigger = test::reconnect_trigger(profile);
    ASSERT_TRUE(trigger) << "the export makes no call of its own";

    const std::vector<Case> cases = test::matrix(profile);
    std::map<Phase, int> per_phase;
    for (const Case& c : cases) {
        SCOPED_TRACE(test::describe(subject, c, profile));
        RunRecord r =
            run(subject.type_text, [&](FaultyOdbc& odbc) { test::arm(odbc, c, *trigger); });
        expect_case(subject, c, profile, r);
        ++per_phase[c.phase];
    }

    RecordProperty("cases", static_cast<int>(cases.size()));
    std::cout << "fault matrix " << subject.type_text << ": " << cases.size() << " cases ("
              << per_phase[Phase::Connect] << " start-up connect, "
              << per_phase[Phase::StartUpLookup] << " base-version lookup, "
              << per_phase[Phase::Export] << " export, " << per_phase[Phase::Reconnect]
              << " reconnect)\n";
}

INSTANTIATE_TEST_SUITE_P(Subjects, FaultMatrixTest, ::testing::ValuesIn(test::subjects()),
                         [](const auto& subject_info) { return subject_info.param.type_text; });

}  // namespace
}  // namespace zeklor
