#include "run/run_control.h"

#include "frame/target_lock.h"
#include "output/interface_file.h"
#include "platform/stop.h"
#include "run/file_types.h"
#include "run/setup_check.h"
#include "util/text.h"

namespace zeklor {

namespace {

std::string framed(std::string_view text) {
    std::string line = "** ";
    line.append(text);
    if (text.size() < 55) line.append(55 - text.size(), ' ');
    line.append("**\n");
    return line;
}

const char* const kUsageHead[] = {
    "Befehlsformat: ",
    "ZEKLor_<DBSys>.exe  <Dateiname> <Dateityp>  [/D] ",
    "DBSys     : Datenbanksystem",
    "Dateiname : vollst\xe4ndiger Pfad und Name der Schnittstellendatei ",
};
// Between the two: a line per file type, the first after "Dateityp  : ", the others indented
// as far.
const char* const kUsageTail[] = {
    "            xxx  (14 stellig) f. selektive Erstellung",
    "/D        : DebugFlag, optional, Ausgabe von Meldungen im DOS-Fenster",
    "",
    "ZEKLor.EXE ../Transfer/Astrovane/mgsst35p.imp  35p  /D  ",
    "",
};

constexpr const char* kConnectionProblems =
    "Die Schnittstellendatei vom Dateityp '%s' konnte auf Grund von DB-Verbindungproblemen "
    "nicht erstellt werden.";

// Logs the closing message, disconnects and gives the exit code. A run that ends with 99 says
// so on standard error as well, where a scheduler's mail or journal shows it.
int finish(Context& ctx, int code, const char* message) {
    if (message != nullptr) ctx.log.logf(message, ctx.state.type_text.c_str());
    if (code == kExitNotWritten) {
        // A run stopped from outside has logged its own closing text.
        const std::string alarm =
            std::string(message != nullptr ? message
                                           : "Die Schnittstellendatei vom Dateityp '%s' wurde "
                                             "nicht erstellt.") +
            " Exit-Code 99, Einzelheiten im Protokoll %s";
        ctx.log.alarm(alarm.c_str(), ctx.state.type_text.c_str(), ctx.log.shown_log_path().c_str());
    }
    ctx.db.dbDisconnect();
    return code;
}

constexpr const char* kNotWrittenText =
    "Die Schnittstellendatei vom Dateityp '%s' konnte nicht erstellt werden!";

// A stop from outside ends the run at once: nothing more is tried.
int stopped(Context& ctx, int stop) {
    ctx.log.logf(
        "Lauf durch %s abgebrochen: die Schnittstellendatei vom Dateityp '%s' wurde "
        "nicht erstellt.",
        stop_name(stop), ctx.state.type_text.c_str());
    return finish(ctx, kExitNotWritten, nullptr);
}

// Takes the target's lock before an attempt writes anything; false (logged) when another run
// holds it or the lock cannot be taken at all: no run writes without it.
bool claim(Context& ctx, bool selective) {
    const FileLock::Outcome outcome = claim_target(ctx, selective);
    if (outcome == FileLock::Outcome::Locked) return true;
    const std::string lock = target_lock_path(ctx.state.target_path, selective);
    if (outcome == FileLock::Outcome::Failed) {
        ctx.log.logf("Die Sperre %s kann nicht genommen werden: %s; dieser Lauf schreibt nichts.",
                     lock.c_str(), ctx.target_lock.reason().c_str());
        return false;
    }
    ctx.log.logf(selective ? "Die Update-Dateien in %s werden gerade von einem anderen Lauf "
                             "erstellt (Sperre %s); dieser Lauf schreibt sie nicht."
                           : "Die Schnittstellendatei %s wird gerade von einem anderen Lauf "
                             "erstellt (Sperre %s); dieser Lauf schreibt sie nicht.",
                 ctx.state.target_path.c_str(), lock.c_str());
    return false;
}

// The base version of the suite, by which the badge files choose their fields. An error
// from the database (not an empty licence table) leaves it missing: the badge exporters
// then fail as on a query failure, and the read is repeated after the reconnect.
void read_base_version(Context& ctx) {
    const int rc = SQLGetBaseVersion(ctx.db, "3633-001%", ctx.state.base_version);
    ctx.state.base_version_missing = rc != 0 && rc != SQL_NO_DATA;
    if (ctx.state.base_version_missing) {
        ctx.db.log_failure("Fehler in Fkt. SQLGetBaseVersion(). RC: %ld", static_cast<long>(rc));
    }
}

}  // namespace

std::string version_text() {
    return std::string("zeklor ") + ZEKLOR_VERSION + "\n";
}

std::string help_text() {
    return banner_and_usage() +
           "Weitere Aufrufe:\n"
           "ZEKLor_<DBSys>.exe --check [Dateiname]  Einrichtung pruefen (vor dem ersten Lauf)\n"
           "ZEKLor_<DBSys>.exe --version            Name und Version\n"
           "ZEKLor_<DBSys>.exe --help               dieser Text\n";
}

std::string banner_and_usage() {
    const std::string stars(60, '*');
    std::string text = "\n" + stars + "\n";
    text += framed("Hersteller  : ZEKLOR-Entwicklerteam");
    text += framed("Projekt     : Astrovane");
    text += framed("Tool        : von VKT");
    text += framed("Beschreibung: Fuellt Schnittstellendatei xxxxxx.imp");
    text += framed("              mit Daten aus Quorvalis VKT");
    text += stars + "\n\n";
    for (const char* line : kUsageHead) {
        text += line;
        text += '\n';
    }
    bool first = true;
    for (const FileType& type : file_types()) {
        text += first ? "Dateityp  : " : "            ";
        text += type.usage;
        text += '\n';
        first = false;
    }
    for (const char* line : kUsageTail) {
        text += line;
        text += '\n';
    }
    return text;
}

int run(Context& ctx, std::span<const std::string> args, const DispatchTable& table,
        std::FILE* console) {
    ProcessState& state = ctx.state;
    state.debug = false;
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "--help")) {
        const std::string text = args[0] == "--version" ? version_text() : help_text();
        std::fwrite(text.data(), 1, text.size(), console);
        std::fflush(console);
        return kExitWritten;
    }
    if (!args.empty() && args.size() <= 2 && args[0] == "--check") {
        ctx.log.set_paths(default_log_path(), default_old_log_path());
        return setup_check(
            ctx, args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt, console);
    }
    if (args.size() < 2) {
        std::string text = banner_and_usage();
        std::fwrite(text.data(), 1, text.size(), console);
        std::fflush(console);
        return kExitWrongCall;
    }
    if (args.size() == 3 && (args[2] == "/d" || args[2] == "/D")) state.debug = true;
    ctx.log.set_paths(default_log_path(), default_old_log_path());

    // A longer path has no place in the target path field; refuse it rather than cut it
    // and write somewhere else.
    if (args[0].size() > kTargetPathLimit) {
        ctx.log.logf("Error: Dateiname laenger als %zu Zeichen !", kTargetPathLimit);
        return kExitWrongCall;
    }
    // An empty name names no file and no folder: a wrong call, not a failing export.
    if (args[0].empty()) {
        ctx.log.LogMessage("Error: Dateiname fehlt !");
        return kExitWrongCall;
    }

    // Formed before the connect, for the closing message of a start that fails.
    state.type_text = args[1].substr(0, kTypeTextLimit);
    ascii_upper(state.type_text);

    // A failure that cannot heal (no login to connect with, a refused login, an unknown data
    // source, a refused character set) is a setting, not a passing failure: no reconnects.
    const int connected =
        ctx.db.dbConnectIni(ctx.deployment.settings_path, ctx.deployment.credential_key);
    if (connected != 0 && (ctx.db.cannot_heal() || ctx.db.dbReconnect() == 0)) {
        return finish(ctx, kExitNotWritten, kConnectionProblems);
    }
    SetCurrentSchema(state, "QUORVALIS");
    state.target_path = args[0];
    read_base_version(ctx);

    const DispatchEntry* entry = find_file_type(table, state.type_text);
    Exporter exporter;
    bool selective = false;
    if (entry != nullptr && entry->exporter) {
        exporter = entry->exporter;
    } else if (entry == nullptr && state.type_text.size() == kTypeTextLimit && table.selective) {
        exporter = [&table, key = state.type_text](Context& c) { return table.selective(c, key); };
        selective = true;
    } else {
        return finish(ctx, kExitWrongCall, "Error: Dateityp '%s' ungueltig !");
    }
    // Only a file (or a link, which the new file replaces) may stand at a file's place.
    if (const char* kind = selective ? nullptr : odd_file_kind(ctx.fs, state.target_path)) {
        ctx.log.logf("Error: Ziel %s ist keine Datei, sondern %s !", state.target_path.c_str(),
                     kind);
        return finish(ctx, kExitWrongCall, nullptr);
    }

    for (int attempt = 1; attempt <= kExportAttempts; ++attempt) {
        if (const int stop = stop_request()) return stopped(ctx, stop);
        if (!claim(ctx, selective)) return finish(ctx, kExitNotWritten, kNotWrittenText);
        int result = exporter(ctx);
        if (result == 0) {
            return finish(ctx, kExitWritten,
                          "Die Schnittstellendatei vom Dateityp '%s' wurde erstellt!");
        }
        if (const int stop = stop_request()) return stopped(ctx, stop);
        if (attempt == kExportAttempts) return finish(ctx, kExitNotWritten, kNotWrittenText);
        if (result == 2 && ctx.db.dbReconnect() == 0) {
            if (const int stop = stop_request()) return stopped(ctx, stop);
            return finish(ctx, kExitNotWritten, kConnectionProblems);
        }
        if (result == 2 && state.base_version_missing) read_base_version(ctx);
        ctx.sleep(kAttemptPause);
    }
    return kExitNotWritten;  // not reached: the fifth attempt always returns above
}

}  // namespace zeklor
