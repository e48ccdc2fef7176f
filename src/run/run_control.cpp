#include "run/run_control.h"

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

const char* const kUsage[] = {
    "Befehlsformat: ",
    "ZEKLor_<DBSys>.exe  <Dateiname> <Dateityp>  [/D] ",
    "DBSys     : Datenbanksystem",
    "Dateiname : vollst\xe4ndiger Pfad und Name der Schnittstellendatei ",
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
    if (code == kExitNotWritten && message != nullptr) {
        const std::string alarm =
            std::string(message) + " Exit-Code 99, Einzelheiten im Protokoll %s";
        ctx.log.alarm(alarm.c_str(), ctx.state.type_text.c_str(), ctx.log.shown_log_path().c_str());
    }
    ctx.db.dbDisconnect();
    return code;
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
    for (const char* line : kUsage) {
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
    if (entry != nullptr && entry->exporter) {
        exporter = entry->exporter;
    } else if (entry == nullptr && state.type_text.size() == kTypeTextLimit && table.selective) {
        exporter = [&table, key = state.type_text](Context& c) { return table.selective(c, key); };
    } else {
        return finish(ctx, kExitWrongCall, "Error: Dateityp '%s' ungueltig !");
    }

    for (int attempt = 1; attempt <= kExportAttempts; ++attempt) {
        int result = exporter(ctx);
        if (result == 0) {
            return finish(ctx, kExitWritten,
                          "Die Schnittstellendatei vom Dateityp '%s' wurde erstellt!");
        }
        if (attempt == kExportAttempts) {
            return finish(ctx, kExitNotWritten,
                          "Die Schnittstellendatei vom Dateityp '%s' konnte nicht erstellt "
                          "werden!");
        }
        if (result == 2 && ctx.db.dbReconnect() == 0) {
            return finish(ctx, kExitNotWritten, kConnectionProblems);
        }
        if (result == 2 && state.base_version_missing) read_base_version(ctx);
        ctx.sleep(kAttemptPause);
    }
    return kExitNotWritten;  // not reached: the fifth attempt always returns above
}

}  // namespace zeklor
