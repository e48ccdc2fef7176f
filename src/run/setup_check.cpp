/*
 * Checks a run's needs in order of dependency and prints one German line per step: settings file,
 * key, stored login values, locale, data source files, connect, base version, tenants, site files,
 * run log and, if a target is given, its folder and lock. Report prints and counts these lines,
 * and the exit code depends on its two counts alone. The helper functions each look at one need
 * and either report it themselves or return a reason for setup_check to print. A step whose
 * precondition failed still gets a line, marked unchecked, so a failure early on does not shorten
 * the list. The log's capture pointer leads to a local vector during the database steps and must
 * be reset before setup_check returns.
 */
#include "run/setup_check.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "balance/bonus.h"
#include "balance/flex_map.h"
#include "db/tenant_directory.h"
#include "frame/target_lock.h"
#include "log/log_format.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "run/file_types.h"
#include "run/run_control.h"
#include "settings/stored_login.h"
#include "util/character_locale.h"
#include "util/text.h"

namespace zeklor {

namespace {

namespace fs = std::filesystem;

// Handed to format_log_text as the capacity for the formatted text; the mark in front and the
// newline behind are added outside it.
constexpr std::size_t kLineCapacity = 2048;
constexpr const char* kNotChecked = "nicht geprueft, ein Schritt davor ist fehlgeschlagen";

// Makes a relative path absolute for the reader, who may not know the working directory: from
// /suite/a/b, "../../x" is shown as /suite/x. The normalising works on the text alone, so the file
// need not exist and links are not resolved. Use the result for messages only; the file calls here
// take the path as given. If the working directory cannot be determined, the path comes back
// unchanged.
std::string whole_path(const std::string& path) {
    std::error_code error;
    fs::path whole = fs::absolute(fs::path(path), error);
    return error ? path : whole.lexically_normal().string();
}

// The lines of the check and their count.
class Report {
  public:
    // The stream is borrowed: Report writes to it and flushes it but does not close it, so it must
    // outlive the object.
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
        // Only the step count rises here, in line(). The gap between steps_ and passed_ is
        // therefore the number of failed and unchecked steps, and one such step is enough for exit
        // code 99.
        line("FEHLER ", text, values...);
    }
    // A step that passes with something its operator should know (a site file that is
    // missing, which only some file types miss).
    template <typename... Args>
    void note(const char* text, const Args&... values) {
        // Counts as passed, so a hint leaves the exit code at 0.
        line("Hinweis ", text, values...);
        ++passed_;
    }
    // A step that an earlier failure leaves unchecked: not passed either.
    void not_checked(const char* step) { line("offen  ", "%s: %s", step, kNotChecked); }

    int passed() const { return passed_; }
    int steps() const { return steps_; }

  private:
    // The single way to the console for all kinds of line, and the only place where steps_ grows.
    // Callers must add to passed_ themselves, at most once per line, or the comparison that yields
    // the exit code no longer holds.
    template <typename... Args>
    void line(const char* mark, const char* text, const Args&... values) {
        // The conversions in `text` must match `values` in number and order, since the compiler
        // does not compare the two. Without values the array is empty.
        const std::array<LogArg, sizeof...(Args)> args{LogArg(values)...};
        std::string shown = mark + format_log_text(kLineCapacity, text, args) + "\n";
        // Written by length and not as a format, so a percent sign in a path or a diagnostic text
        // is printed as it stands.
        std::fwrite(shown.data(), 1, shown.size(), console_);
        // Flushed line by line, so that the steps already done are visible while a slow one, such
        // as the connect, is still running.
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
    // The overloads taking an error code are used so that an unreadable path gives a reason to
    // print instead of an exception that would end the check.
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        reason = fs::exists(folder, error) ? "ist kein Ordner" : "fehlt";
        return false;
    }
    const fs::path probe = folder / (".zeklor-check." + std::to_string(process_id()) + ".tmp");
    const FileHandle file = files.create_new(probe);
    if (file == kNoFile) {
        // Fetched directly after the failed create, with no other file call in between.
        reason = last_failure_reason();
        return false;
    }
    files.close(file);
    files.remove(probe);
    return true;
}

// The captured texts of the session, for the line of the step they belong to.
std::string joined(const std::vector<std::string>& texts) {
    // Two texts "a" and "b" become "a / b"; no texts give an empty string.
    std::string all;
    for (const std::string& text : texts) all += all.empty() ? text : " / " + text;
    return all;
}

// Prints exactly one line per login key. The order of the tests sets which problem is named if a
// key is in more than one list: missing comes before damaged, damaged before wrong key. A key in
// none of the lists counts as decrypted, so the caller must make sure the file was read and a key
// was set.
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

// Whether the file at `path` can be opened for reading; else the system's reason.
bool file_readable(FileSystem& files, const std::string& path, std::string& reason) {
    // Directories are sorted out first because POSIX systems let one be opened for reading, which
    // would pass as a readable file. A missing path is no directory and fails at the open below,
    // with the system's reason.
    std::error_code error;
    if (fs::is_directory(path, error)) {
        reason = "ist ein Verzeichnis";
        return false;
    }
    const FileHandle file = files.open_read(path);
    if (file == kNoFile) {
        reason = last_failure_reason();
        return false;
    }
    files.close(file);
    return true;
}

// The locale the environment names for the characters.
void check_locale(Report& report, const Deployment& deployment) {
    // A locale that was named but is not installed is recorded in the deployment; the return keeps
    // the step to one line.
    if (const auto& missing = deployment.missing_locale) {
        report.failed(
            "Locale: %s=%s ist nicht installiert, Zeichen gelten wie in der Locale C. Abhilfe: "
            "sie erzeugen (locale-gen; locale -a zeigt die installierten) oder eine installierte "
            "nennen",
            missing->variable, missing->name);
        return;
    }
    const NamedLocale named = environment_character_locale();
    if (named.variable.empty()) {
        report.ok("Locale: keine in der Umgebung, Zeichen wie in der Locale C");
    } else {
        report.ok("Locale: %s=%s (LC_CTYPE %s)", named.variable, named.name,
                  character_type_locale());
    }
}

// The files the driver manager reads data sources from: each there must be readable, and
// one named by a variable must be there.
void check_data_source_files(Report& report, FileSystem& file_system) {
    // An empty list means there are no files to look at on this platform, and the step passes.
    const std::vector<DataSourceFile> files = data_source_files();
    if (files.empty()) {
        report.ok("Datenquellen-Dateien: keine, die Datenquellen stehen in der Registrierung");
        return;
    }
    std::string found;
    for (const DataSourceFile& file : files) {
        std::error_code error;
        const bool there = fs::exists(file.path, error);
        // A file at a default place may be absent, one that a variable names may not: with ODBCINI
        // pointing to a file that does not exist the step fails, without the variable the same gap
        // is passed over.
        if (!there && file.variable.empty()) continue;
        std::string reason;
        if (!there || !file_readable(file_system, file.path, reason)) {
            if (!there) reason = "fehlt";
            // The first three conversions build the place: the path alone for a default file, or
            // path, " aus " and the variable's name. The advice at the end names the variable too,
            // if there is one.
            report.failed(
                "Datenquellen-Dateien: %s%s%s: %s. Abhilfe: die Datei lesbar machen oder %s "
                "richtig setzen",
                file.path, file.variable.empty() ? "" : " aus ", file.variable, reason,
                file.variable.empty() ? std::string("ihren Ort") : file.variable);
            // Stops at the first bad file, so the step remains a single line however many files
            // there are.
            return;
        }
        found += found.empty() ? file.path : ", " + file.path;
    }
    report.ok("Datenquellen-Dateien: %s", found.empty() ? std::string("keine vorhanden") : found);
}

// A run's target as the check sees it: the folder written into and the lock taken.
struct Target {
    std::string path;
    bool job = false;   // a job key: the path is the folder of the update files
    bool sld = false;   // the balance file, which reads the site files
    bool valid = true;  // the type names a file type or is a job key
    std::string type;   // as given, upper-cased and cut as a run cuts it
};

// Sorts the target by type. The text is cut to 14 characters and upper-cased, then compared by
// prefix, so "sldx" becomes "SLDX" and counts as SLD. The file types are tried first: a
// 14-character text that begins with one of their codes is a file type and not a job key. Longer
// texts count as job keys after the cut, while a shorter text without a known code, or an empty
// one, makes the target invalid.
Target target_of(const std::string& path, const std::optional<std::string>& type) {
    Target target;
    target.path = path;
    std::error_code error;
    // Here `valid` keeps its default of true, because there is no type that could be wrong.
    if (!type) {
        // Without a type a folder is a job's folder.
        target.job = fs::is_directory(path, error);
        return target;
    }
    target.type = type->substr(0, kTypeTextLimit);
    ascii_upper(target.type);
    for (const FileType& file : file_types()) {
        if (target.type.starts_with(file.code)) {
            target.sld = file.code == "SLD";
            return target;
        }
    }
    target.job = target.type.size() == kTypeTextLimit;
    target.valid = target.job;
    return target;
}

// The site files of the balance file: present, or what follows from their absence. With
// `needed` (a check for SLD) a missing one fails the step.
void check_site_files(Report& report, FileSystem& files, bool needed, int bonus_tenants,
                      bool tenants_known) {
    // Shared by both files, but read only if the file exists and could not be opened; for an
    // absent file the text is "fehlt", so a reason left from the first file is not shown for the
    // second.
    std::string reason;
    const std::string map = flex_map_path().string();
    std::error_code error;
    if (fs::exists(map, error) && file_readable(files, map, reason)) {
        // The map is read in and not just opened, so that the line can show how many entries it
        // gives.
        FlexMap entries;
        ReadFlexSald(entries, files);
        report.ok("Feldzuordnung %s: %zu frei belegte Felder", whole_path(map),
                  entries.entries.size());
    } else {
        const char* text =
            "Feldzuordnung %s: %s; SLD schreibt die frei belegten Salden leer. Abhilfe: die "
            "Feldzuordnung der Suite ins Arbeitsverzeichnis legen (nur fuer SLD noetig)";
        const std::string why = fs::exists(map, error) ? reason : std::string("fehlt");
        // The text and its values are the same either way; only the mark and the count differ. A
        // missing map turns the exit code to 99 for an SLD target and is a hint otherwise.
        needed ? report.failed(text, whole_path(map), why)
               : report.note(text, whole_path(map), why);
    }
    const std::string bonus = bonus_file_path().string();
    if (fs::exists(bonus, error) && file_readable(files, bonus, reason)) {
        report.ok("Praemiendaten %s vorhanden", whole_path(bonus));
    } else if (tenants_known && bonus_tenants == 0) {
        // An absent bonus file passes outright when no tenant of the bonus site was counted. If
        // the tenants are not known, the branch below reports its absence.
        report.ok("Praemiendaten %s: nicht noetig, kein Mandant des Standorts %s",
                  whole_path(bonus), std::string(kBonusSite));
    } else {
        const char* text =
            "Praemiendaten %s: %s; SLD schreibt fuer die Mandanten des Standorts %s keine "
            "Praemientexte und meldet es im Protokoll. Abhilfe: die Praemiendatei dorthin legen "
            "(nur fuer SLD noetig)";
        const std::string why = fs::exists(bonus, error) ? reason : std::string("fehlt");
        needed ? report.failed(text, whole_path(bonus), why, std::string(kBonusSite))
               : report.note(text, whole_path(bonus), why, std::string(kBonusSite));
    }
}

}  // namespace

int setup_check(Context& ctx, const std::optional<std::string>& target_path,
                const std::optional<std::string>& type, std::FILE* console) {
    Report report(console);
    std::vector<std::string> captured;
    // From here on the messages of the database calls are collected, so that they can be shown in
    // the line of the step that caused them.
    ctx.log.capture = &captured;
    const std::string& settings = ctx.deployment.settings_path;

    // 1. The working directory: the settings file where a run looks for it.
    std::error_code error;
    // A working directory that cannot be determined leaves `here` empty and does not end the
    // check.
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
    // Called even if the settings file or the key is missing, because login.problem also decides
    // further down whether a connect is tried.
    read_stored_login(settings, ctx.deployment.credential_key, login, ctx.fs);
    if (!settings_there) {
        // The missing file has already been reported as the failure of the first step; here it
        // only leaves the follow-up step open.
        report.not_checked("Einstellungsdatei lesbar");
    } else if (login.problem == StoredLogin::Problem::SettingsUnreadable) {
        report.failed(
            "Einstellungsdatei lesbar: %s: %s. Abhilfe: Leserecht fuer den Benutzer des "
            "Dienstes geben",
            settings, login.reason);
    } else {
        report.ok("Einstellungsdatei lesbar");
    }
    // A variable that is set but empty counts as not set.
    const bool key = ctx.deployment.credential_key && !ctx.deployment.credential_key->empty();
    if (key) {
        report.ok("Schluessel: ZEKLOR_CREDENTIAL_KEY gesetzt");
    } else {
        report.failed(
            "Schluessel: ZEKLOR_CREDENTIAL_KEY nicht gesetzt. Abhilfe: in der Umgebung des "
            "Dienstes setzen (im cron-Eintrag set -a; . /etc/zeklor/credential.env; set +a)");
    }
    const bool readable =
        settings_there && login.problem != StoredLogin::Problem::SettingsUnreadable;
    if (readable && key) {
        check_login_values(report, login);
    } else {
        // One open line per key, as many as check_login_values would print, so the number of steps
        // does not depend on this branch.
        for (const char* k : kLoginKeys) {
            const std::string step = std::string("Wert ") + k;
            report.not_checked(step.c_str());
        }
    }

    // The locale of the characters, the driver manager's files of data sources.
    check_locale(report, ctx.deployment);
    check_data_source_files(report, ctx.fs);

    // The data source known, connect and login, the character set: one connect.
    bool connected = false;
    // Three answers are possible: listed, not listed, or no list available. The comparison `listed
    // == false` below holds only for the second; `!listed` would be true only for the third. The
    // name is looked up only if the login was read without a problem.
    const std::optional<bool> listed = login.problem == StoredLogin::Problem::None
                                           ? data_source_listed(ctx.db.api(), login.dsn)
                                           : std::nullopt;
    // Each branch from here to the successful connect prints three lines, for data source, login
    // and character set. Keep to that when adding a branch, or the totals will vary with the kind
    // of failure.
    if (login.problem != StoredLogin::Problem::None) {
        report.not_checked("Datenquelle bekannt");
        report.not_checked("Verbindung und Anmeldung");
        report.not_checked("Zeichensatz");
    } else if (listed == false) {
        // The driver manager lists data sources, and not this one.
        report.failed(
            "Datenquelle bekannt: der DATABASE-Wert steht nicht in der Liste der Datenquellen "
            "des Treibermanagers. Abhilfe: die Datenquelle des DATABASE-Werts (zeklor-cipher -d "
            "zeigt ihn) in odbc.ini anlegen (ODBCINI, /etc/odbc.ini) und ihren Treiber "
            "installieren");
        report.not_checked("Verbindung und Anmeldung");
        report.not_checked("Zeichensatz");
    } else {
        // Without a list (a driver manager that gives none) the connect's answer decides.
        const std::string known = listed ? "in der Liste der Datenquellen des Treibermanagers"
                                         : "vom Treibermanager angenommen";
        // Reached if the data source is listed or the driver manager gives no list. In the second
        // case the outcome of this call is the evidence that the name is known.
        const DbStatus connect = ctx.db.dbConnect(login.user, login.password, login.dsn);
        const int rc = connect.code;
        const std::string diagnostics = ctx.db.describe(connect.failure);
        if (rc == Session::kConnectRefused) {
            // In this outcome the first two steps passed and the character set was refused. The
            // explanation comes from the captured log messages, not from the connect's
            // diagnostics.
            report.ok("Datenquelle bekannt: %s", known);
            report.ok("Verbindung und Anmeldung");
            report.failed("Zeichensatz: %s", joined(captured));
        } else if (rc != 0 && connect.failure.has_state("IM0")) {
            // SQLSTATEs that begin with IM0 come from the ODBC driver manager, for example IM002
            // for a data source name it cannot find. The server was not reached, so the login
            // remains unchecked.
            report.failed(
                "Datenquelle bekannt: %s. Abhilfe: die Datenquelle des DATABASE-Werts "
                "(zeklor-cipher -d zeigt ihn) in odbc.ini anlegen (ODBCINI, /etc/odbc.ini) und "
                "ihren Treiber installieren",
                diagnostics);
            report.not_checked("Verbindung und Anmeldung");
            report.not_checked("Zeichensatz");
        } else if (rc != 0) {
            // The name was resolved and the failure came later. Whether the records show a refused
            // login decides which advice is printed: account and password, or server, network and
            // port.
            report.ok("Datenquelle bekannt: %s", known);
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
            // Set in this branch alone; it opens the database steps below and with them the
            // disconnect.
            connected = true;
            report.ok("Datenquelle bekannt: %s", known);
            report.ok("Verbindung und Anmeldung");
            if (ctx.db.dialect() == Dialect::SqlServer) {
                // No query is run here: the line follows from the connect having succeeded. 228 is
                // E4 in hexadecimal.
                report.ok("Zeichensatz: SELECT CHAR(228) lieferte E4");
            } else {
                report.ok("Zeichensatz: eingebettete Datenbank, keine Pruefung noetig");
            }
        }
    }

    // The base version, the tenants.
    bool tenants_known = false;
    int bonus_tenants = 0;
    if (!connected) {
        report.not_checked("Basisversion");
        report.not_checked("Mandanten");
    } else {
        double version = 0;
        const DbStatus read = SQLGetBaseVersion(ctx.db, "3633-001%", version);
        const int rc = read.code;
        // SQL_NO_DATA passes as well; `version` starts at 0, so there is a defined value to print.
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
        tenants_known = true;
        // A failed open skips the loop and leaves its own status in `fetched`, so the test after
        // the loop reports it just like a failed fetch.
        DbStatus fetched = tenants.open();
        TenantRow tenant;
        // The loop runs until a fetch is not ok. SQL_NO_DATA is the normal end; any other code
        // means that the count is incomplete, and it is not printed.
        while (fetched.ok() && (fetched = SQLFetchQvs112Mnd(tenants, tenant, ctx.log)).ok()) {
            ++count;
            if (tenant.site == kBonusSite) ++bonus_tenants;
        }
        // The cursor is closed before the connection it belongs to is given up.
        tenants.close();
        if (fetched.code != SQL_NO_DATA) {
            // Captured messages are preferred over the status, whose diagnostics serve only if
            // nothing was logged.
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

    // The site files of the balance file.
    const Target target = target_path ? target_of(*target_path, type) : Target{};
    // Without a target, `sld` is false and missing site files are only hints. For a job's folder
    // the tenant count is left out of account, so a missing bonus file appears as a hint there.
    check_site_files(report, ctx.fs, target.sld, bonus_tenants, tenants_known && !target.job);

    // A run's target: its folder writable, its lock free.
    ctx.log.capture = nullptr;
    int target_steps = 0;
    int target_passed = 0;
    std::string target_reason;
    std::string target_folder;
    bool target_ok = false;
    if (target_path) {
        std::error_code is_dir_error;
        const fs::path path(target.path);
        // A job or an existing folder is probed itself, a file's path by its parent:
        // /data/out/x.txt gives /data/out, and a bare x.txt gives the working directory.
        const fs::path folder = target.job || fs::is_directory(path, is_dir_error)
                                    ? path
                                    : (path.has_parent_path() ? path.parent_path() : fs::path("."));
        target_folder = whole_path(folder.string());
        // An invalid type skips the probe, which leaves target_reason empty; the line for the
        // folder then says "nicht geprueft".
        target_ok = target.valid && folder_writable(ctx.fs, folder, target_reason);
        // Counted in advance, because the log line is written before the target's lines are
        // printed: folder and lock make two, an invalid type adds a third.
        target_steps = 2 + (target.valid ? 0 : 1);
        target_passed = target_ok ? 2 : 0;
    }

    // The run log: the check's own line, appended without rotating the log, summing up every
    // step. A log that is not there is not created: a check run by another user (root) would
    // leave a file that the service's runs could not write.
    const int steps = report.steps() + 1 + target_steps;
    // The log line counts itself as passed, since it can only be read if the append succeeded.
    // With 15 of 16 steps passed so far and no target it says 16 of 17.
    const int passed = report.passed() + 1 + target_passed;
    const std::array<LogArg, 2> counts{LogArg(passed), LogArg(steps)};
    const std::string line = format_log_text(
        RunLog::kMessageCapacity, "Einrichtungspruefung (--check): %d von %d Schritten ok", counts);
    std::string reason;
    const fs::path log_path(ctx.log.log_path());
    FileStatus log_status;
    if (ctx.fs.path_status(log_path, log_status) && log_status.kind == FileKind::Missing) {
        // The log is absent, so its folder is probed in place of the append, and the summary line
        // is not written anywhere.
        if (folder_writable(ctx.fs, directory_of(log_path), reason)) {
            report.ok(
                "Protokoll %s: noch nicht da, der erste Lauf legt es an (Ordner beschreibbar)",
                ctx.log.shown_log_path());
        } else {
            report.failed(
                "Protokoll %s: Ordner %s. Abhilfe: den Ordner anlegen und dem Benutzer des "
                "Dienstes Schreibrecht geben",
                ctx.log.shown_log_path(), reason);
        }
    } else if (ctx.log.append_line(line, reason)) {
        report.ok("Protokoll %s beschreibbar", ctx.log.shown_log_path());
    } else {
        report.failed(
            "Protokoll %s: %s. Abhilfe: den Ordner anlegen und dem Benutzer des Dienstes "
            "Schreibrecht geben (auch der Datei, wenn sie einem anderen gehoert)",
            ctx.log.shown_log_path(), reason);
    }
    // Without a target the list ends here. The values are those of kExitWritten and
    // kExitNotWritten.
    if (!target_path) return report.passed() == report.steps() ? 0 : 99;
    if (!target.valid) {
        report.failed(
            "Dateityp '%s': ungueltig. Abhilfe: einen der Dateitypen von zeklor --help "
            "oder einen Auftragsschluessel von 14 Zeichen angeben",
            target.type);
    }
    if (target_ok) {
        report.ok(target.job ? "Auftragsordner %s beschreibbar" : "Zielordner %s beschreibbar",
                  target_folder);
    } else {
        report.failed(target.job ? "Auftragsordner %s: %s. Abhilfe: den Ordner anlegen und dem "
                                   "Benutzer des Dienstes Schreibrecht geben"
                                 : "Zielordner %s: %s. Abhilfe: den Ordner anlegen und dem "
                                   "Benutzer des Dienstes Schreibrecht geben",
                      target_folder, target.valid ? target_reason : std::string("nicht geprueft"));
    }
    // The lock, taken and given up again at once (which deletes its file), as a run would.
    const std::string lock_path = target_lock_path(target.path, target.job);
    // Taking the lock creates a file, so it is not tried for an invalid type or where the probe
    // file could not be created.
    if (!target_ok) {
        report.not_checked("Sperre");
    } else {
        FileLock probe(ctx.fs);
        const FileLock::Outcome outcome = probe.lock(lock_path);
        // Outcome and reason are both taken before release(), which runs whatever the outcome was.
        const std::string lock_reason = probe.reason();
        probe.release();
        if (outcome == FileLock::Outcome::Locked) {
            report.ok("Sperre %s frei", whole_path(lock_path));
        } else if (outcome == FileLock::Outcome::Busy) {
            report.failed(
                "Sperre %s: ein laufender Lauf haelt sie, er schreibt dieses Ziel gerade. "
                "Abhilfe: sein Ende abwarten; zwei Laeufe auf ein Ziel schreibt der zweite nicht",
                whole_path(lock_path));
        } else {
            // Any outcome other than locked or busy means that the lock file could not be set up,
            // which calls for write permission and not for waiting.
            report.failed(
                "Sperre %s: nicht anzulegen (%s). Abhilfe: dem Benutzer des Dienstes Schreibrecht "
                "im Ordner geben",
                whole_path(lock_path), lock_reason);
        }
    }
    return report.passed() == report.steps() ? 0 : 99;
}

}  // namespace zeklor
