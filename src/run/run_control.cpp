#include "run/run_control.h"

#include <algorithm>
#include <array>

#include "balance/bonus.h"
#include "balance/flex_map.h"
#include "frame/target_lock.h"
#include "log/log_format.h"
#include "output/interface_file.h"
#include "platform/stop.h"
#include "run/file_types.h"
#include "run/setup_check.h"
#include "state/deployment.h"
#include "util/text.h"

namespace zeklor {

namespace {

// Pads the text to 55 characters, so that with "** " and "**" a line is 60 wide like the rows of
// stars: a text of 23 characters gets 32 blanks. A longer text is not cut and pushes the right
// edge out.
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

constexpr const char* kMissingLocaleText =
    "Die Locale %s=%s ist nicht installiert: Zeichen gelten wie in der Locale C. Abhilfe: "
    "sie erzeugen (locale-gen; locale -a zeigt die installierten) oder eine installierte nennen";

constexpr const char* kWrongCallHint =
    " Exit-Code 90 (falscher Aufruf; zeklor --help zeigt die Aufrufe)";

// What a run that does not end with 0 says on standard error, where a scheduler's mail or
// journal shows it: the cause in the words of the log (when it is not the closing message
// itself), then the closing message with the exit code and where the details are.
void tell_outcome(Context& ctx, int code, const char* message) {
    RunLog& log = ctx.log;
    std::string shown;
    if (message != nullptr) {
        const std::array<LogArg, 1> type{LogArg(ctx.state.type_text)};
        shown = format_log_text(RunLog::kMessageCapacity, message, type);
    }
    if (code == kExitWrongCall) {
        // One line: what was wrong with the call.
        if (shown.empty()) shown = log.cause().empty() ? "Falscher Aufruf." : log.cause();
        log.alarm("%s%s", shown, kWrongCallHint);
        return;
    }
    if (!log.cause().empty() && log.cause() != shown) log.alarm("%s", log.cause());
    if (shown.empty()) {
        // A run stopped from outside has logged its own closing text.
        const std::array<LogArg, 1> type{LogArg(ctx.state.type_text)};
        shown = format_log_text(RunLog::kMessageCapacity,
                                "Die Schnittstellendatei vom Dateityp '%s' wurde nicht erstellt.",
                                type);
    }
    if (log.unwritable()) {
        log.alarm("%s Exit-Code 99; das Protokoll %s konnte nicht geschrieben werden (siehe oben)",
                  shown, log.shown_log_path());
    } else {
        log.alarm("%s Exit-Code 99, Einzelheiten im Protokoll %s", shown, log.shown_log_path());
    }
}

// The line after the closing message: the records written (per update file for a job) and
// the whole seconds the run took.
void log_summary(Context& ctx, int code, bool selective) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::steady_clock::now() - ctx.state.started)
                                  .count();
    if (code != kExitWritten) {
        ctx.log.logf("Zusammenfassung: keine Datei geschrieben, %lld s", seconds);
    } else if (!selective) {
        ctx.log.logf("Zusammenfassung: %zu Datensaetze in %s, %lld s", ctx.out.records(),
                     ctx.state.target_path, seconds);
    } else {
        std::string files;
        for (const UpdateFile& file : kUpdateFiles) {
            if (!files.empty()) files += ", ";
            files += file.name;
            files += ' ';
            files += std::to_string(ctx.state.job_records[file.index]);
        }
        ctx.log.logf("Zusammenfassung: Datensaetze %s, %lld s", files, seconds);
    }
}

// Logs the closing message and the summary, disconnects and gives the exit code; a run that
// does not end with 0 says why on standard error as well.
int finish(Context& ctx, int code, const char* message, bool selective = false) {
    if (message != nullptr) ctx.log.logf(message, ctx.state.type_text.c_str());
    log_summary(ctx, code, selective);
    if (code != kExitWritten) tell_outcome(ctx, code, message);
    ctx.db.dbDisconnect();
    return code;
}

constexpr const char* kNotWrittenText =
    "Die Schnittstellendatei vom Dateityp '%s' konnte nicht erstellt werden!";

// A stop from outside ends the run at once: nothing more is tried.
int stopped(Context& ctx, int stop) {
    ctx.log.logf_cause(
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
        ctx.log.logf_cause(
            "Die Sperre %s kann nicht genommen werden: %s; dieser Lauf schreibt nichts.",
            lock.c_str(), ctx.target_lock.reason().c_str());
        return false;
    }
    ctx.log.logf_cause(selective ? "Die Update-Dateien in %s werden gerade von einem anderen Lauf "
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
    const DbStatus read = SQLGetBaseVersion(ctx.db, "3633-001%", ctx.state.base_version);
    ctx.state.base_version_missing = !read.ok() && read.code != SQL_NO_DATA;
    if (ctx.state.base_version_missing) {
        ctx.db.log_failure(read.failure, "Fehler in Fkt. SQLGetBaseVersion(). RC: %ld",
                           static_cast<long>(read.code));
    }
}

}  // namespace

std::string version_text(std::string_view program) {
    return std::string(program) + " " + ZEKLOR_VERSION + "\n";
}

std::string help_text() {
    std::string text =
        "zeklor: schreibt eine Schnittstellendatei (.imp) fuer die Terminalverwaltung aus der\n"
        "Datenbank der Suite, oder die Update-Dateien eines Download-Auftrags.\n"
        "\n"
        "Aufrufe:\n"
        "  zeklor DATEINAME DATEITYP [/D]       die Schnittstellendatei DATEINAME schreiben\n"
        "  zeklor ORDNER AUFTRAGSSCHLUESSEL [/D] die Update-Dateien des Auftrags (14 Zeichen)\n"
        "                                       in den Ordner ORDNER schreiben\n"
        "  zeklor --check [ZIEL [DATEITYP]]     die Einrichtung pruefen (als Benutzer des\n"
        "                                       Dienstes, im Arbeitsverzeichnis, mit seiner\n"
        "                                       Umgebung); mit ZIEL und DATEITYP wie ein Lauf\n"
        "  zeklor --version                     Name und Version\n"
        "  zeklor --help                        dieser Text\n"
        "  /D                                   Meldungen auf der Konsole statt im Protokoll\n"
        "\n"
        "Dateitypen (gross oder klein geschrieben), ueblicher Dateiname, Update-Datei:\n";
    for (const FileType& type : file_types()) {
        std::string line = "  " + std::string(type.code) + "  " + std::string(type.file_name);
        if (type.update != nullptr) {
            line.resize(std::max<std::size_t>(line.size(), 22), ' ');
            line += type.update->name;
        }
        text += line + "\n";
    }
    text +=
        "\n"
        "Exit-Codes:\n"
        "  0   geschrieben (auch ein Auftrag ohne Zeilen; das steht dann auf stderr)\n"
        "  90  falscher Aufruf: Argumente fehlen, unbekannter Dateityp, DATEINAME laenger als\n"
        "      199 Zeichen, am Ziel steht keine Datei\n"
        "  99  nicht geschrieben: Einstellungen, Schluessel, Datenquelle, Anmeldung,\n"
        "      Zeichensatz, Datenbank, fuenf fehlgeschlagene Versuche, Sperre eines anderen\n"
        "      Laufs, Abbruch durch ein Signal; bei --check: ein Schritt fehlgeschlagen\n"
        "  Die Ursache steht auf stderr und im Protokoll.\n"
        "\n"
        "Umgebung:\n"
        "  ZEKLOR_CREDENTIAL_KEY  Schluessel der gespeicherten Werte der Einstellungsdatei\n"
        "  LC_ALL, LC_CTYPE, LANG Locale der Zeichen (ein SQL-Server-Treiber kann seinen\n"
        "                         Zeichensatz daraus nehmen); Zahlen bleiben in \"C\"\n"
        "  ODBCINI, ODBCSYSINI    Datenquellen des ODBC-Treibermanagers\n"
        "\n"
        "Dateien (relativ zum Arbeitsverzeichnis):\n";
    const std::pair<std::string, const char*> files[] = {
        {default_settings_path(), "Einstellungsdatei: DATABASE, LOGIN, PASS (gelesen)"},
        {default_log_path(), "Protokoll (ab 10 MiB nach zeklor.old)"},
        {flex_map_path().string(), "Feldzuordnung der frei belegten Salden von SLD"},
        {"", "(gelesen; fehlt sie, bleiben diese Felder leer)"},
        {bonus_file_path().string(), "Praemiendaten von SLD fuer die Mandanten des"},
        {"", "Standorts 42381 (gelesen)"},
        {"DATEINAME.lock", "Sperre eines laufenden Laufs; ORDNER/zeklor_upd.lock"},
        {"", "die eines Auftrags"},
    };
    for (const auto& [path, what] : files) {
        std::string line = "  " + path;
        line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
        text += line + what + "\n";
    }
    return text;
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
    if (!args.empty() && args.size() <= 3 && args[0] == "--check") {
        ctx.log.set_paths(default_log_path(), default_old_log_path());
        const auto arg = [&args](std::size_t i) {
            return args.size() > i ? std::optional<std::string>(args[i]) : std::nullopt;
        };
        return setup_check(ctx, arg(1), arg(2), console);
    }
    if (args.size() < 2) {
        std::string text = banner_and_usage();
        std::fwrite(text.data(), 1, text.size(), console);
        std::fflush(console);
        ctx.log.alarm("%s%s",
                      args.empty() ? "Dateiname und Dateityp fehlen." : "Der Dateityp fehlt.",
                      kWrongCallHint);
        return kExitWrongCall;
    }
    if (args.size() == 3 && (args[2] == "/d" || args[2] == "/D")) state.debug = true;
    ctx.log.set_paths(default_log_path(), default_old_log_path());
    if (const auto& locale = ctx.deployment.missing_locale) {
        ctx.log.logf(kMissingLocaleText, locale->variable, locale->name);
        ctx.log.alarm(kMissingLocaleText, locale->variable, locale->name);
    }

    // A longer path has no place in the target path field; refuse it rather than cut it
    // and write somewhere else.
    if (args[0].size() > kTargetPathLimit) {
        ctx.log.logf_cause("Error: Dateiname laenger als %zu Zeichen !", kTargetPathLimit);
        tell_outcome(ctx, kExitWrongCall, nullptr);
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
    state.target_path = args[0];
    read_base_version(ctx);
    // What failed before does not end the run: no cause of its end.
    ctx.log.clear_cause();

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
        ctx.log.logf_cause("Error: Ziel %s ist keine Datei, sondern %s !",
                           state.target_path.c_str(), kind);
        return finish(ctx, kExitWrongCall, nullptr);
    }

    for (int attempt = 1; attempt <= kExportAttempts; ++attempt) {
        if (const int stop = stop_request()) return stopped(ctx, stop);
        // Each attempt names its own cause.
        ctx.log.clear_cause();
        if (!claim(ctx, selective)) return finish(ctx, kExitNotWritten, kNotWrittenText);
        const ExportResult result = exporter(ctx);
        if (result == kWritten) {
            // A job key without rows is no failure, but may be a mistyped key.
            if (selective && state.job_rows == 0) {
                ctx.log.alarm(
                    "Download-Auftrag '%s' hat keine Zeilen: keine Updatedatei geschrieben "
                    "(Exit-Code 0; den Auftragsschluessel pruefen)",
                    state.type_text);
            }
            return finish(ctx, kExitWritten,
                          "Die Schnittstellendatei vom Dateityp '%s' wurde erstellt!", selective);
        }
        if (const int stop = stop_request()) return stopped(ctx, stop);
        if (attempt == kExportAttempts) return finish(ctx, kExitNotWritten, kNotWrittenText);
        if (result == kQueryFailed && ctx.db.dbReconnect() == 0) {
            if (const int stop = stop_request()) return stopped(ctx, stop);
            return finish(ctx, kExitNotWritten, kConnectionProblems);
        }
        if (result == kQueryFailed && state.base_version_missing) read_base_version(ctx);
        ctx.sleep(kAttemptPause);
    }
    return kExitNotWritten;  // not reached: the fifth attempt always returns above
}

}  // namespace zeklor
