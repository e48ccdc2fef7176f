#include "run/setup_check.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "db/tenant_directory.h"
#include "log/log_format.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "settings/stored_login.h"

namespace zeklor {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLineCapacity = 2048;
constexpr const char* kNotChecked = "nicht geprueft, ein Schritt davor ist fehlgeschlagen";

std::string whole_path(const std::string& path) {
    std::error_code error;
    fs::path whole = fs::absolute(fs::path(path), error);
    return error ? path : whole.lexically_normal().string();
}

// The lines of the check and their count.
class Report {
  public:
    explicit Report(std::FILE* console) : console_(console) {}

    // One step: "ok     <step>: <detail>" or "FEHLER <step>: <problem> Abhilfe: <fix>". The
    // texts are the tool's own; `values` fill their conversions as in the log.
    template <typename... Args>
    void ok(const char* text, const Args&... values) {
        line("ok     ", text, values...);
        ++passed_;
    }
    template <typename... Args>
    void failed(const char* text, const Args&... values) {
        line("FEHLER ", text, values...);
    }
    // A step that an earlier failure leaves unchecked: not passed either.
    void not_checked(const char* step) { line("offen  ", "%s: %s", step, kNotChecked); }

    int passed() const { return passed_; }
    int steps() const { return steps_; }

  private:
    template <typename... Args>
    void line(const char* mark, const char* text, const Args&... values) {
        const std::array<LogArg, sizeof...(Args)> args{LogArg(values)...};
        std::string shown = mark + format_log_text(kLineCapacity, text, args) + "\n";
        std::fwrite(shown.data(), 1, shown.size(), console_);
        std::fflush(console_);
        ++steps_;
    }

    std::FILE* console_;
    int steps_ = 0;
    int passed_ = 0;
};

// Whether a file can be created in `folder`: a probe file of a name of this process's own is
// created (exclusive, never through a link) and deleted again.
bool folder_writable(FileSystem& files, const fs::path& folder, std::string& reason) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        reason = fs::exists(folder, error) ? "ist kein Ordner" : "fehlt";
        return false;
    }
    const fs::path probe = folder / (".zeklor-check." + std::to_string(process_id()) + ".tmp");
    const FileHandle file = files.create_new(probe);
    if (file == kNoFile) {
        reason = last_failure_reason();
        return false;
    }
    files.close(file);
    files.remove(probe);
    return true;
}

// The captured texts of the session, for the line of the step they belong to.
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += all.empty() ? text : " / " + text;
    return all;
}

void check_login_values(Report& report, const StoredLogin& login) {
    for (const char* key : kLoginKeys) {
        if (names_key(login.missing, key)) {
            report.failed(
                "Wert %s: kein Eintrag in der Einstellungsdatei. Abhilfe: den Eintrag ergaenzen "
                "(Gruppenzeile, dann Wertzeile Nummer;%s;gespeicherte Form, die zeklor-cipher "
                "schreibt)",
                key, key);
        } else if (names_key(login.damaged, key)) {
            report.failed(
                "Wert %s: beschaedigt, keine ganzen Bloecke von 16 Hexadezimalziffern. Abhilfe: "
                "den Wert mit zeklor-cipher neu verschluesseln",
                key);
        } else if (names_key(login.wrong_key, key)) {
            report.failed(
                "Wert %s: nicht zu entschluesseln, falscher Schluessel. Abhilfe: "
                "ZEKLOR_CREDENTIAL_KEY pruefen (derselbe Schluessel wie beim Verschluesseln) "
                "oder die Werte mit zeklor-cipher unter diesem neu verschluesseln",
                key);
        } else {
            report.ok("Wert %s: entschluesselt", key);
        }
    }
}

}  // namespace

int setup_check(Context& ctx, const std::optional<std::string>& target, std::FILE* console) {
    Report report(console);
    std::vector<std::string> captured;
    ctx.log.capture = &captured;
    const std::string& settings = ctx.deployment.settings_path;

    // 1. The working directory: the settings file where a run looks for it.
    std::error_code error;
    const std::string here = fs::current_path(error).string();
    const bool settings_there = fs::exists(settings, error);
    if (settings_there) {
        report.ok("Arbeitsverzeichnis %s: Einstellungsdatei %s gefunden", here, settings);
    } else {
        report.failed(
            "Arbeitsverzeichnis %s: keine Einstellungsdatei %s (%s). Abhilfe: im "
            "Arbeitsverzeichnis zwei Ebenen unter dem Wurzelverzeichnis der Suite starten "
            "(im cron-Eintrag zuerst cd dorthin)",
            here, settings, whole_path(settings));
    }

    // 2. The settings file readable, 3. the key, 4. each value decrypts.
    StoredLogin login;
    read_stored_login(settings, ctx.deployment.credential_key, login);
    if (!settings_there) {
        report.not_checked("Einstellungsdatei lesbar");
    } else if (login.problem == StoredLogin::Problem::SettingsUnreadable) {
        report.failed(
            "Einstellungsdatei lesbar: %s: %s. Abhilfe: Leserecht fuer den Benutzer des "
            "Dienstes geben",
            settings, login.reason);
    } else {
        report.ok("Einstellungsdatei lesbar");
    }
    const bool key = ctx.deployment.credential_key && !ctx.deployment.credential_key->empty();
    if (key) {
        report.ok("Schluessel: ZEKLOR_CREDENTIAL_KEY gesetzt");
    } else {
        report.failed(
            "Schluessel: ZEKLOR_CREDENTIAL_KEY nicht gesetzt. Abhilfe: in der Umgebung des "
            "Dienstes setzen (z. B. . /etc/zeklor/key.env im cron-Eintrag)");
    }
    const bool readable =
        settings_there && login.problem != StoredLogin::Problem::SettingsUnreadable;
    if (readable && key) {
        check_login_values(report, login);
    } else {
        for (const char* k : kLoginKeys) {
            const std::string step = std::string("Wert ") + k;
            report.not_checked(step.c_str());
        }
    }

    // 5. The data source known, 6. connect and login, 7. the character set: one connect.
    bool connected = false;
    if (login.problem != StoredLogin::Problem::None) {
        report.not_checked("Datenquelle bekannt");
        report.not_checked("Verbindung und Anmeldung");
        report.not_checked("Zeichensatz");
    } else {
        const DbStatus connect = ctx.db.dbConnect(login.user, login.password, login.dsn);
        const int rc = connect.code;
        const std::string diagnostics = ctx.db.describe(connect.failure);
        if (rc == Session::kConnectRefused) {
            report.ok("Datenquelle bekannt");
            report.ok("Verbindung und Anmeldung");
            report.failed("Zeichensatz: %s", joined(captured));
        } else if (rc != 0 && connect.failure.has_state("IM0")) {
            report.failed(
                "Datenquelle bekannt: %s. Abhilfe: die Datenquelle des DATABASE-Werts "
                "(zeklor-cipher -d zeigt ihn) in odbc.ini anlegen (ODBCINI, /etc/odbc.ini) und "
                "ihren Treiber installieren",
                diagnostics);
            report.not_checked("Verbindung und Anmeldung");
            report.not_checked("Zeichensatz");
        } else if (rc != 0) {
            report.ok("Datenquelle bekannt");
            if (answer_refuses_login(connect.failure.records)) {
                report.failed(
                    "Verbindung und Anmeldung: %s. Abhilfe: LOGIN und PASS der "
                    "Einstellungsdatei und das Konto auf dem Server pruefen",
                    diagnostics);
            } else {
                report.failed(
                    "Verbindung und Anmeldung: %s. Abhilfe: Server, Netz und die Angaben der "
                    "Datenquelle (Server, Port) pruefen",
                    diagnostics.empty() ? std::string("keine Diagnose") : diagnostics);
            }
            report.not_checked("Zeichensatz");
        } else {
            connected = true;
            report.ok("Datenquelle bekannt");
            report.ok("Verbindung und Anmeldung");
            if (ctx.db.dialect() == Dialect::SqlServer) {
                report.ok("Zeichensatz: SELECT CHAR(228) lieferte E4");
            } else {
                report.ok("Zeichensatz: eingebettete Datenbank, keine Pruefung noetig");
            }
        }
    }

    // 8. The base version, 9. the tenants.
    if (!connected) {
        report.not_checked("Basisversion");
        report.not_checked("Mandanten");
    } else {
        double version = 0;
        const DbStatus read = SQLGetBaseVersion(ctx.db, "3633-001%", version);
        const int rc = read.code;
        if (rc == 0 || rc == SQL_NO_DATA) {
            report.ok("Basisversion: %.2f", version);
        } else {
            report.failed(
                "Basisversion: nicht gelesen (RC %d): %s. Abhilfe: Rechte des Benutzers auf "
                "QVSYSTEM pruefen",
                rc, ctx.db.describe(read.failure));
        }
        Cursor tenants(ctx.db, kTenantCursor);
        int count = 0;
        DbStatus fetched = tenants.open();
        TenantRow tenant;
        while (fetched.ok() && (fetched = SQLFetchQvs112Mnd(tenants, tenant, ctx.log)).ok()) {
            ++count;
        }
        tenants.close();
        if (fetched.code != SQL_NO_DATA) {
            report.failed(
                "Mandanten: nicht gelesen: %s. Abhilfe: Rechte des Benutzers auf "
                "QVSYSTEM.Qvs112Mnd pruefen",
                captured.empty() ? ctx.db.describe(fetched.failure) : joined(captured));
        } else if (count == 0) {
            report.failed(
                "Mandanten: keine Mandanten mit Schema. Abhilfe: die Datenquelle muss auf die "
                "Datenbank der Suite zeigen");
        } else {
            report.ok("Mandanten: %d", count);
        }
        ctx.db.dbDisconnect();
    }

    // 10. The log folder: the check's own line, appended without rotating the log, summing up
    // every step; 11. a target's folder.
    ctx.log.capture = nullptr;
    std::string target_reason;
    std::string target_folder;
    bool target_ok = false;
    if (target) {
        std::error_code is_dir_error;
        const fs::path path(*target);
        const fs::path folder = fs::is_directory(path, is_dir_error)
                                    ? path
                                    : (path.has_parent_path() ? path.parent_path() : fs::path("."));
        target_folder = whole_path(folder.string());
        target_ok = folder_writable(ctx.fs, folder, target_reason);
    }
    const int steps = report.steps() + 1 + (target ? 1 : 0);
    const int passed = report.passed() + 1 + (target_ok ? 1 : 0);
    const std::array<LogArg, 2> counts{LogArg(passed), LogArg(steps)};
    const std::string line = format_log_text(
        RunLog::kMessageCapacity, "Einrichtungspruefung (--check): %d von %d Schritten ok", counts);
    std::string reason;
    if (ctx.log.append_line(line, reason)) {
        report.ok("Protokoll %s beschreibbar", ctx.log.shown_log_path());
    } else {
        report.failed(
            "Protokoll %s: %s. Abhilfe: den Ordner anlegen und dem Benutzer des Dienstes "
            "Schreibrecht geben",
            ctx.log.shown_log_path(), reason);
    }
    if (target && target_ok) {
        report.ok("Zielordner %s beschreibbar", target_folder);
    } else if (target) {
        report.failed(
            "Zielordner %s: %s. Abhilfe: den Ordner anlegen und dem Benutzer des Dienstes "
            "Schreibrecht geben",
            target_folder, target_reason);
    }
    return report.passed() == report.steps() ? 0 : 99;
}

}  // namespace zeklor
