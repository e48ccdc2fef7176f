// The fault matrix: its subjects (every exporter of the dispatch table, and the selective
// run), its cases, made from what a clean run calls, and one run of the tool through run
// control against the demo suite database with a case's faults armed in the ODBC layer and
// the pauses recorded instead of waited for.
//
// For every kind of ODBC call a clean run makes, the cases are: each call of the start-up
// (connect and base-version lookup), the export's calls (past the first few of a kind, a
// sample), and the connect of the reconnects run control makes after a failed attempt; each
// failing once, or from then on for good.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run/dispatch.h"
#include "run/run_control.h"
#include "state/context.h"
#include "support/demo_suite.h"
#include "support/faulty_file_system.h"
#include "support/faulty_odbc.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor::test {

// FaultyOdbc numbers its kinds of call from 0 on, and has far fewer than this: every value
// below it is asked for its calls, so that a kind added there is failed here too.
inline constexpr int kOpValues = 32;

// Calls made by a run, by kind (the value of its Op).
using CallCounts = std::map<int, int>;

inline int calls_of(const CallCounts& counts, Op op) {
    auto it = counts.find(static_cast<int>(op));
    return it == counts.end() ? 0 : it->second;
}

struct RunRecord {
    int exit_code = -1;
    std::vector<int> results;  // the exporter's result in each attempt, in order
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::string> log;              // the log's texts, without time and line end
    std::map<std::string, std::string> files;  // what the run left in the output folder
    CallCounts calls;
    // The calls (kind, number) on the statements of block lookups: a failure of one of them
    // is answered by the records' own lookups, and changes nothing the run writes or logs.
    std::set<std::pair<int, int>> block_calls;
    // Of those, the calls on the statements of keyed cursors: their failure is answered by
    // a cursor's rows and the records' own lookups.
    std::set<std::pair<int, int>> keyed_cursor_calls;
    std::size_t open_statements = 0;  // allocated and not released when run control returned
    bool file_open = false;           // the interface file (or an update file) still open
    CallCounts file_calls;            // the file system's calls on the output folder, by kind
    std::size_t open_files = 0;       // files still open once the run's context is gone
    std::string alarms;               // what the run wrote on standard error
    // The summary the run logged after its closing message (taken out of `log`, whose
    // comparisons it would make depend on the seconds a run takes), without its seconds.
    std::string summary;
};

// A workspace with the settings file naming the demo data source, and an output folder
// that each run finds empty.
class MatrixWorkspace {
  public:
    static constexpr const char* kCredentialKey = "Matrix-Key";

    MatrixWorkspace() { workspace_.write_settings(kDemoDsn, "", "", kCredentialKey); }

    // Runs `zeklor <target> <type_text>` in a fresh process state, with the faults that
    // `faults` sets. The target is the output folder itself for a selective run, else a file
    // in it.
    // `file_faults` arms the file system's faults (for the output folder's files only), and
    // `seed` puts files in the output folder first (name and contents).
    RunRecord run(const std::string& type_text, bool selective,
                  const std::function<void(FaultyOdbc&)>& faults,
                  const std::function<void(FaultyFileSystem&)>& file_faults = {},
                  const std::map<std::string, std::string>& seed = {}) const {
        const std::filesystem::path out = workspace_.root() / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        for (const auto& [name, bytes] : seed) write_file(out / name, bytes);
        std::filesystem::remove(workspace_.log());
        std::filesystem::remove(workspace_.old_log());

        RunRecord record;
        FaultyOdbc odbc;
        FaultyFileSystem files;
        files.only_paths_with(out.string());
        if (file_faults) file_faults(files);
        {
            Context ctx(
                odbc,
                [&record](std::chrono::milliseconds pause) { record.pauses.push_back(pause); },
                files);
            ctx.deployment.settings_path = workspace_.settings().string();
            ctx.deployment.credential_key = kCredentialKey;
            // A file of the workspace's own: Microsoft's tmpfile() names collide between
            // test processes.
            std::FILE* alarms =
                std::fopen((workspace_.root() / "alarms.txt").string().c_str(), "w+b");
            ctx.log.alarm_stream = alarms;
            DispatchTable table = recording(default_dispatch(), record.results);
            faults(odbc);
            const std::vector<std::string> args{
                selective ? out.string() : (out / "interface.imp").string(), type_text};
            record.exit_code = zeklor::run(ctx, args, table);
            record.open_statements = odbc.open_statements();
            record.file_open = ctx.out.is_open();
            std::rewind(alarms);
            for (int c; (c = std::fgetc(alarms)) != EOF;)
                record.alarms.push_back(static_cast<char>(c));
            std::fclose(alarms);
        }
        for (int value = 0; value < kOpValues; ++value) {
            int n = odbc.calls(static_cast<Op>(value));
            if (n > 0) record.calls[value] = n;
        }
        for (int value = 0; value < kFileOpCount; ++value) {
            int n = files.calls(static_cast<FileOp>(value));
            if (n > 0) record.file_calls[value] = n;
        }
        record.open_files = files.open_files();
        for (const auto& [op, n] : odbc.block_calls()) {
            record.block_calls.insert({static_cast<int>(op), n});
        }
        for (const auto& [op, n] : odbc.keyed_cursor_calls()) {
            record.keyed_cursor_calls.insert({static_cast<int>(op), n});
        }
        std::ifstream log(workspace_.log(), std::ios::binary);
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            record.log.push_back(line.size() > kStampLength ? line.substr(kStampLength) : line);
        }
        if (!record.log.empty() && record.log.back().starts_with("Zusammenfassung: ")) {
            const std::string& line = record.log.back();
            const std::size_t seconds = line.rfind(", ");
            if (seconds != std::string::npos && line.ends_with(" s")) {
                record.summary = line.substr(0, seconds);
            }
            record.log.pop_back();
        }
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            record.files[entry.path().filename().string()] = read_file(entry.path());
        }
        return record;
    }

    // What the start-up connect alone calls.
    CallCounts connect_calls() const {
        FaultyOdbc odbc;
        Context ctx(odbc, [](std::chrono::milliseconds) {});
        ctx.log.set_paths(workspace_.log().string(), workspace_.old_log().string());
        ctx.db.dbConnectIni(workspace_.settings().string(), std::string(kCredentialKey));
        CallCounts counts;
        for (int value = 0; value < kOpValues; ++value) {
            int n = odbc.calls(static_cast<Op>(value));
            if (n > 0) counts[value] = n;
        }
        ctx.db.dbDisconnect();
        return counts;
    }

  private:
    static constexpr std::size_t kStampLength = 20;  // "yyyy-mm-dd hh:mi:ss "

    // The table of this build, each exporter noting its result in `results`.
    static DispatchTable recording(DispatchTable table, std::vector<int>& results) {
        for (DispatchEntry& entry : table.types) {
            if (!entry.exporter) continue;
            entry.exporter = [inner = entry.exporter, &results](Context& ctx) {
                const ExportResult result = inner(ctx);
                results.push_back(result);
                return result;
            };
        }
        if (table.selective) {
            table.selective = [inner = table.selective, &results](Context& ctx,
                                                                  std::string_view key) {
                const ExportResult result = inner(ctx, key);
                results.push_back(result);
                return result;
            };
        }
        return table;
    }

    Workspace workspace_;
};

// What run control is asked to write.
struct Subject {
    std::string type_text;  // the second argument: a type code, or a job key
    bool selective;         // a job key: the update files go to the target folder
    // The file's rules ignore the result of a lookup (FTG's dictionary text): a failure
    // there still gives every record, with the day-type text in place of the dictionary's.
    bool ignores_lookup_failures;
    // A badge file: its fields depend on the base version, so it is never written from a
    // base version that could not be read.
    bool uses_base_version;
};

inline void PrintTo(const Subject& subject, std::ostream* os) {
    *os << subject.type_text;
}

// The demo suite's job of three badges of two tenants.
inline constexpr const char* kDemoJobKey = "DEMOJOB0000001";

// The selective run and every exporter of the dispatch table. The selective run comes first:
// its cases take longest, and test runners that run tests side by side start it first.
inline std::vector<Subject> subjects() {
    std::vector<Subject> all;
    const DispatchTable table = default_dispatch();
    if (table.selective) all.push_back({kDemoJobKey, true, false, true});
    for (const DispatchEntry& entry : table.types) {
        if (entry.exporter) {
            all.push_back(
                {std::string(entry.code), false, entry.code == "FTG", entry.code == "IDN"});
        }
    }
    return all;
}

inline std::string op_name(Op op) {
    switch (op) {
        case Op::AllocEnv:
            return "AllocEnv";
        case Op::AllocDbc:
            return "AllocDbc";
        case Op::AllocStmt:
            return "AllocStmt";
        case Op::Connect:
            return "Connect";
        case Op::BindParameter:
            return "BindParameter";
        case Op::ExecDirect:
            return "ExecDirect";
        case Op::BindCol:
            return "BindCol";
        case Op::Fetch:
            return "Fetch";
        case Op::Prepare:
            return "Prepare";
        case Op::ParameterTable:
            return "ParameterTable";
        case Op::FetchRow:
            return "FetchRow";
        default:
            return "Op " + std::to_string(static_cast<int>(op));
    }
}

// Where a call falls in a clean run.
enum class Phase {
    Connect,        // the start-up connect
    StartUpLookup,  // the base-version lookup of the start-up
    Export,         // the exporter's first attempt
    Reconnect,      // the connect of the reconnect after attempt `after`
};

struct Case {
    Op op;
    int nth;  // the call of its kind that fails, counted from the start of the run
    Phase phase;
    bool persistent;  // every later call of the kind fails too
    int after = 0;    // Reconnect: the failed attempt the reconnect follows
};

// The calls of runs without faults: of the start-up connect alone, of the start-up as a
// whole (connect and base-version lookup), and the whole clean run.
struct Profile {
    CallCounts connect;
    CallCounts start_up;
    RunRecord clean;
};

// The export's calls of a kind that fail once: every one of the first kFirstCalls, then
// kSpreadCalls spread evenly over the rest, the last among them. Long exports make hundreds
// of calls of a kind, and their middle repeats what the first ones show.
inline constexpr int kFirstCalls = 5;
inline constexpr int kSpreadCalls = 5;

inline std::set<int> export_calls_to_fail(int first, int last) {
    std::set<int> chosen;
    const int sampled_from = first + kFirstCalls;
    for (int n = first; n <= std::min(last, sampled_from - 1); ++n) chosen.insert(n);
    if (last >= sampled_from) {
        const int rest = last - sampled_from + 1;
        for (int i = 1; i <= kSpreadCalls; ++i) {
            chosen.insert(sampled_from - 1 + rest * i / kSpreadCalls);
        }
    }
    return chosen;
}

inline std::vector<Case> matrix(const Profile& profile) {
    std::vector<Case> cases;
    for (int value = 0; value < kOpValues; ++value) {
        const Op op = static_cast<Op>(value);
        const int connect = calls_of(profile.connect, op);
        const int start_up = calls_of(profile.start_up, op);
        const int total = calls_of(profile.clean.calls, op);
        for (int nth = 1; nth <= start_up; ++nth) {
            const Phase phase = nth <= connect ? Phase::Connect : Phase::StartUpLookup;
            cases.push_back({op, nth, phase, false});
            cases.push_back({op, nth, phase, true});
        }
        if (total > start_up) {
            // A few calls suffice where little is checked, and for failures for good: what
            // run control does then hardly depends on where they start.
            const std::set<int> few{start_up + 1, total};
            for (int nth : export_calls_to_fail(start_up + 1, total)) {
                cases.push_back({op, nth, Phase::Export, false});
            }
            for (int nth : few) cases.push_back({op, nth, Phase::Export, true});
        }
        if (connect > 0) {
            for (int after : {1, 2}) {
                cases.push_back({op, after * connect + 1, Phase::Reconnect, false, after});
                cases.push_back({op, after * connect + 1, Phase::Reconnect, true, after});
            }
        }
    }
    return cases;
}

// The call that makes the export fail with a database failure ahead of a reconnect case:
// the export's first call of the first kind that the connect does not make.
inline std::optional<Case> reconnect_trigger(const Profile& profile) {
    for (int value = 0; value < kOpValues; ++value) {
        const Op op = static_cast<Op>(value);
        const int start_up = calls_of(profile.start_up, op);
        if (calls_of(profile.connect, op) == 0 && calls_of(profile.clean.calls, op) > start_up) {
            return Case{op, start_up + 1, Phase::Export, false};
        }
    }
    return std::nullopt;
}

// A failure the records' own lookups answer: of a block lookup's call once, or from one on
// for good where every later call of the kind is a block lookup's too and the records' own
// lookups make none of that kind (they fetch single rows, never rows of rowsets).
inline bool absorbed_by_block_lookups(const Profile& profile, const Case& c) {
    const auto is_block_call = [&](int nth) {
        return profile.clean.block_calls.count({static_cast<int>(c.op), nth}) != 0;
    };
    if (!is_block_call(c.nth)) return false;
    if (!c.persistent) return true;
    if (c.op != Op::FetchRow) return false;
    // A keyed cursor's failure is answered by a cursor, whose rows fail from then on too.
    if (profile.clean.keyed_cursor_calls.count({static_cast<int>(c.op), c.nth}) != 0) return false;
    for (int nth = c.nth; nth <= calls_of(profile.clean.calls, c.op); ++nth) {
        if (!is_block_call(nth)) return false;
    }
    return true;
}

inline void arm(FaultyOdbc& odbc, const Case& c, const Case& trigger) {
    // For the reconnect after the second attempt, the trigger fails every attempt.
    if (c.phase == Phase::Reconnect) odbc.fail(trigger.op, trigger.nth, SQL_ERROR, c.after == 2);
    odbc.fail(c.op, c.nth, SQL_ERROR, c.persistent);
}

inline std::string describe(const Subject& subject, const Case& c, const Profile& profile) {
    std::string text = subject.type_text + ": " + op_name(c.op) + " call " + std::to_string(c.nth) +
                       " of " + std::to_string(calls_of(profile.clean.calls, c.op));
    switch (c.phase) {
        case Phase::Connect:
            text += " (start-up connect)";
            break;
        case Phase::StartUpLookup:
            text += " (start-up base-version lookup)";
            break;
        case Phase::Export:
            text += " (export)";
            break;
        case Phase::Reconnect:
            text += " (reconnect after attempt " + std::to_string(c.after) + ")";
            break;
    }
    if (profile.clean.block_calls.count({static_cast<int>(c.op), c.nth}) != 0) {
        text += " (a block lookup's)";
    }
    return text + (c.persistent ? " failing from then on" : " failing once");
}

}  // namespace zeklor::test
