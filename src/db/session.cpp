#include "db/session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "log/run_log.h"
#include "platform/stop.h"
#include "platform/system.h"
#include "settings/stored_login.h"
#include "util/character_locale.h"
#include "util/text.h"

namespace zeklor {

namespace {

std::string working_directory() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("unbekannt") : here.string();
}

// Overwrites before clearing, because clear() alone sets the length to zero and leaves the
// characters in the buffer.
void wipe(std::string& secret) {
    secure_wipe(secret.data(), secret.size());
    secret.clear();
}

// A failed query or an unknown name counts as SQL Server, so dbConnect then also runs the
// character set probe.
Dialect detect_dialect(OdbcApi& api, SQLHDBC dbc) {
    char name[128] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = api.GetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length);
    if (SQL_SUCCEEDED(rc) && std::strstr(name, "SQLite") != nullptr) return Dialect::Sqlite;
    return Dialect::SqlServer;
}

// What the probe delivered, for the log: its bytes in hexadecimal.
std::string describe_probe_answer(SQLRETURN fetched, SQLLEN length, const char* value,
                                  std::size_t capacity) {
    if (fetched == SQL_NO_DATA) return "keine Zeile";
    if (length == SQL_NULL_DATA) return "NULL";
    if (length == 0) return "einen leeren Text";
    std::string text = "die Bytes";
    // A negative length other than NULL gives no usable count, so the whole buffer but its
    // terminator is shown. With a capacity of 16, a length of 2 shows 2 bytes, while a length of
    // 20 shows 15 and then the dots.
    std::size_t shown =
        length < 0 ? capacity - 1 : std::min(static_cast<std::size_t>(length), capacity - 1);
    for (std::size_t i = 0; i < shown; ++i) {
        // The cast keeps a byte such as E4 from being sign-extended to FFFFFFE4 where char is
        // signed.
        text += format_bounded(8, " %02X", static_cast<unsigned char>(value[i]));
    }
    if (length < 0 || static_cast<std::size_t>(length) > shown) text += " ...";
    return text;
}

}  // namespace

Session::Session(OdbcApi& api, RunLog& log, const Sleeper& sleep, FileSystem& files)
    : api_(api), log_(log), sleep_(sleep), fs_(files) {}

Session::~Session() {
    dbDisconnect();
    forget_credentials();
}

void Session::forget_credentials() {
    wipe(dsn_);
    wipe(user_);
    wipe(password_);
    wipe(connecting_dsn_);
    wipe(connecting_user_);
    wipe(connecting_password_);
}

int Session::dbConnectIni(const std::string& settings_path,
                          const std::optional<std::string>& credential_key) {
    forget_credentials();
    cannot_heal_ = false;
    StoredLogin login;
    read_stored_login(settings_path, credential_key, login, fs_);
    if (login.problem == StoredLogin::Problem::NoKey) {
        log_.logf_cause(
            "Kein Schluessel fuer die Zugangsdaten: Umgebungsvariable ZEKLOR_CREDENTIAL_KEY "
            "ist nicht gesetzt");
    }
    if (login.problem != StoredLogin::Problem::None) {
        // Nothing to connect with: no attempt could mend it.
        cannot_heal_ = true;
        log_.logf("Datenbankverbindung fehlgeschlagen, Fehler: %d", -1);
        log_login_problem(login, settings_path);
        return -1;
    }
    dsn_ = login.dsn;
    user_ = login.user;
    password_ = login.password;
    const DbStatus connected = dbConnect(user_, password_, dsn_);
    // A refused character set has logged its cause already.
    if (connected.code == kConnectRefused) {
        log_.logf("Datenbankverbindung fehlgeschlagen, Fehler: %d", connected.code);
    } else if (!connected.ok()) {
        log_failure(connected.failure, "Datenbankverbindung fehlgeschlagen, Fehler: %d",
                    connected.code);
    }
    return connected.code;
}

void Session::log_login_problem(const StoredLogin& login, const std::string& settings_path) {
    switch (login.problem) {
        case StoredLogin::Problem::None:
        case StoredLogin::Problem::NoKey:
            return;
        case StoredLogin::Problem::SettingsUnreadable:
            log_.logf_cause("Einstellungsdatei %s nicht lesbar: %s (Arbeitsverzeichnis %s)",
                            settings_path.c_str(), login.reason.c_str(),
                            working_directory().c_str());
            return;
        case StoredLogin::Problem::EntryMissing:
            log_.logf_cause(
                "Einstellungsdatei %s: kein Eintrag %s (die Anmeldung braucht DATABASE, LOGIN "
                "und PASS)",
                settings_path.c_str(), joined_keys(login.missing).c_str());
            return;
        case StoredLogin::Problem::Damaged:
            log_.logf_cause(
                "Einstellungsdatei %s: %s nicht zu entschluesseln (beschaedigter Wert: keine "
                "ganzen Bloecke von 16 Hexadezimalziffern)",
                settings_path.c_str(), joined_keys(login.damaged).c_str());
            return;
        case StoredLogin::Problem::WrongKey:
            log_.logf_cause(
                "Einstellungsdatei %s: %s nicht zu entschluesseln (falscher Schluessel in "
                "ZEKLOR_CREDENTIAL_KEY: nicht der, unter dem die Werte gespeichert sind)",
                settings_path.c_str(), joined_keys(login.wrong_key).c_str());
            return;
    }
}

// A source has at most one entry, so the first match decides. The same source under another schema
// gives null, and keep_prepared later replaces that entry.
SQLHSTMT Session::find_prepared(std::string_view source, std::string_view schema) const {
    for (const Prepared& p : prepared_) {
        if (p.source == source) return p.schema == schema ? p.stmt : nullptr;
    }
    return nullptr;
}

SQLHSTMT Session::take_prepared(std::string_view source, std::string_view schema) {
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->source != source) continue;
        if (it->schema != schema) return nullptr;
        SQLHSTMT stmt = it->stmt;
        prepared_.erase(it);
        return stmt;
    }
    return nullptr;
}

// Takes over `stmt`, which the session frees from then on. Discarding first keeps the list at one
// entry per source, whatever the schema.
void Session::keep_prepared(std::string_view source, std::string_view schema, SQLHSTMT stmt) {
    discard_prepared(source);
    prepared_.push_back({std::string(source), std::string(schema), stmt});
}

void Session::discard_prepared(std::string_view source) {
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->source == source) {
            api_.FreeHandle(SQL_HANDLE_STMT, it->stmt);
            prepared_.erase(it);
            return;
        }
    }
}

void Session::release_prepared() {
    for (const Prepared& p : prepared_) api_.FreeHandle(SQL_HANDLE_STMT, p.stmt);
    prepared_.clear();
}

void Session::release_handles() {
    release_prepared();
    connected_ = false;
    parameter_table_.forget();
    if (dbc_ != nullptr) {
        api_.FreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = nullptr;
    }
    if (env_ != nullptr) {
        api_.FreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
    }
}

DbStatus Session::dbConnect(std::string_view user, std::string_view password,
                            std::string_view dsn) {
    // A connection still open is ended first: freeing its handle alone would leave it open.
    if (connected_) {
        dbDisconnect();
    } else {
        release_handles();
    }
    cannot_heal_ = false;
    // Copies first: the arguments may be the stored credentials themselves.
    std::string user_text(user), password_text(password), dsn_text(dsn);
    wipe(connecting_dsn_);
    wipe(connecting_user_);
    wipe(connecting_password_);
    connecting_dsn_ = dsn_text;
    connecting_user_ = user_text;
    connecting_password_ = password_text;

    DbStatus result{-1, {}};
    if (api_.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) == SQL_ERROR) {
        env_ = nullptr;
    } else {
        api_.SetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
        if (api_.AllocHandle(SQL_HANDLE_DBC, env_, &dbc_) == SQL_ERROR) {
            result.failure = read_failure(api_, SQL_HANDLE_ENV, env_, DbStep::Allocate, SQL_ERROR);
            dbc_ = nullptr;
        } else if (const SQLRETURN rc = api_.Connect(dbc_, dsn_text, user_text, password_text);
                   rc == SQL_ERROR) {
            result.failure = read_failure(api_, SQL_HANDLE_DBC, dbc_, DbStep::Connect, rc);
            cannot_heal_ = answer_cannot_heal(result.failure.records);
        } else {
            dialect_ = detect_dialect(api_, dbc_);
            if (dialect_ == Dialect::SqlServer) {
                result = check_character_set();
            } else {
                result = {};
            }
            cannot_heal_ = result.code == kConnectRefused;
            if (result.ok()) {
                connected_ = true;
            } else {
                api_.Disconnect(dbc_);
            }
        }
    }
    wipe(user_text);
    wipe(password_text);
    wipe(dsn_text);
    return result;
}

DbStatus Session::check_character_set() {
    SQLHSTMT stmt = nullptr;
    if (api_.AllocHandle(SQL_HANDLE_STMT, dbc_, &stmt) == SQL_ERROR) {
        return {-1, read_failure(api_, SQL_HANDLE_DBC, dbc_, DbStep::Allocate, SQL_ERROR)};
    }
    // Room for a multi-byte answer, so that the log shows what came instead.
    char value[16] = {};
    SQLLEN length = 0;
    SQLRETURN rc = api_.ExecDirect(stmt, std::string(kCharacterSetProbe));
    if (SQL_SUCCEEDED(rc)) rc = api_.BindCol(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
    if (SQL_SUCCEEDED(rc)) rc = api_.Fetch(stmt);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        // The statement itself failed: a failed connection like any other.
        DbFailure failure = read_failure(api_, SQL_HANDLE_STMT, stmt, DbStep::Connect, rc);
        api_.FreeHandle(SQL_HANDLE_STMT, stmt);
        return {-1, std::move(failure)};
    }
    api_.FreeHandle(SQL_HANDLE_STMT, stmt);
    if (rc != SQL_NO_DATA && length == 1 && static_cast<unsigned char>(value[0]) == 0xE4) {
        return {};
    }
    log_.logf_cause(
        "Zeichensatz der Datenbankverbindung ist nicht ISO-8859-1: %s lieferte %s statt "
        "E4 (LC_CTYPE: %s). Abhilfe: bei FreeTDS ClientCharset = ISO-8859-1 in der "
        "Datenquelle; beim ODBC Driver 18 for SQL Server eine Latin-1- oder CP1252-Locale "
        "erzeugen und dem Dienst in LANG oder LC_CTYPE geben (z. B. de_DE.ISO-8859-1); "
        "unter Windows die ANSI-Codepage 1252. Der Lauf endet ohne Schnittstellendatei.",
        std::string(kCharacterSetProbe).c_str(),
        describe_probe_answer(rc, length, value, sizeof value).c_str(),
        printable(character_type_locale()).c_str());
    return {kConnectRefused, {}};
}

// Statements are freed before the disconnect, because SQLDisconnect drops those still open and
// their handles would then be freed a second time. The result is 0 even if the driver reports an
// error.
int Session::dbDisconnect() {
    release_prepared();
    if (dbc_ != nullptr) api_.Disconnect(dbc_);
    release_handles();
    return 0;
}

int Session::dbReconnect() {
    for (long attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        // A run asked to stop tries no more.
        if (stop_request() != 0) return 0;
        dbDisconnect();
        log_.logf("%ld. Versuch zur Wiederherstellung der Datenbankverbindung!", attempt);
        const DbStatus connected = dbConnect(user_, password_, dsn_);
        if (connected.ok()) {
            log_.LogMessage("Die Verbindung zur Datenbank wurde wiederhergestellt!");
            return 1;
        }
        if (connected.code == kConnectRefused) {
            log_.logf("Fehler dbConnect(dbReconnect)! RC: %ld Versuch-Nr.: %ld",
                      static_cast<long>(connected.code), attempt);
        } else {
            log_failure(connected.failure,
                        "Fehler dbConnect(dbReconnect)! RC: %ld Versuch-Nr.: %ld",
                        static_cast<long>(connected.code), attempt);
        }
        // A setting of the driver, the host or the server: the next attempt would meet it
        // again.
        if (cannot_heal_) return 0;
        sleep_(kReconnectWait);
    }
    return 0;
}

namespace {

// The server's own numbers of a login it refuses for good: login failed (18456), untrusted
// domain (18452), account disabled (18470) or locked (18486), password expired (18487) or to
// be changed (18488). Drivers give them with SQLSTATE 28000, FreeTDS with 42000.
bool refusal_native(long native) {
    for (long refused : {18456L, 18452L, 18470L, 18486L, 18487L, 18488L}) {
        if (native == refused) return true;
    }
    return false;
}

// A login refused only for now: script upgrade (18401), only administrators (18451), single
// user (18461).
bool passing_refusal_native(long native) {
    return native == 18401 || native == 18451 || native == 18461;
}

}  // namespace

bool answer_refuses_login(const std::vector<DiagnosticEntry>& records) {
    bool refused = false;
    for (const DiagnosticEntry& r : records) {
        // The login's database cannot be opened (recovering, restoring, starting up): the
        // server refuses the login with it, and a later attempt may pass.
        if (r.native == 4060 || passing_refusal_native(r.native)) return false;
        if (r.state == "28000" || refusal_native(r.native)) refused = true;
    }
    return refused;
}

bool answer_cannot_heal(const std::vector<DiagnosticEntry>& records) {
    for (const DiagnosticEntry& r : records) {
        // The driver manager: no such data source, its driver missing or unloadable, a name
        // too long, a driver of the other architecture.
        for (std::string_view fatal : {"IM001", "IM002", "IM003", "IM010", "IM014"}) {
            if (r.state == fatal) return true;
        }
    }
    return answer_refuses_login(records);
}

DbFailure Session::connection_failure(SQLRETURN rc) const {
    if (!connected_) return DbFailure{DbStep::Allocate, rc, {}, 0};
    return read_failure(api_, SQL_HANDLE_DBC, dbc_, DbStep::Allocate, rc);
}

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ascii_letter(char a, char b) {
    return upper(a) == upper(b);
}

// Replaces every occurrence of `secret` in `text` (ASCII letters of either case) by `shown`.
void hide(std::string& text, std::string_view secret, std::string_view shown) {
    if (secret.empty()) return;
    for (std::size_t at = 0; at + secret.size() <= text.size();) {
        if (std::equal(secret.begin(), secret.end(), text.begin() + static_cast<long>(at),
                       same_ascii_letter)) {
            text.replace(at, secret.size(), shown);
            at += shown.size();
        } else {
            ++at;
        }
    }
}

// A password written into a connection text ("PWD=...;", "Password=...;"): the value up to
// the next ";" (or the closing brace of a braced value) is hidden.
void hide_connection_passwords(std::string& text) {
    for (std::string_view keyword : {"PWD=", "PASSWORD="}) {
        for (std::size_t at = 0; at + keyword.size() <= text.size(); ++at) {
            if (!std::equal(keyword.begin(), keyword.end(), text.begin() + static_cast<long>(at),
                            same_ascii_letter)) {
                continue;
            }
            const std::size_t from = at + keyword.size();
            std::size_t to = from;
            if (to < text.size() && text[to] == '{') {
                to = text.find('}', to);
                to = to == std::string::npos ? text.size() : to + 1;
            } else {
                while (to < text.size() && text[to] != ';') ++to;
            }
            text.replace(from, to - from, "***");
            at = from;
        }
    }
}

}  // namespace

std::string Session::describe(const DbFailure& failure) const {
    std::string line;
    const std::size_t kept = std::min(failure.records.size(), kDiagnosticsKept);
    for (const DiagnosticEntry& entry : std::span(failure.records).first(kept)) {
        if (!line.empty()) line += " | ";
        std::string message = entry.message.substr(0, kDiagnosticMessageShown);
        if (entry.message.size() > kDiagnosticMessageShown) message += "...";
        line += format_bounded(
            64, "SQLSTATE %s, nativer Code %ld: ", entry.state.substr(0, 5).c_str(), entry.native);
        line += message;
    }
    // The longest first, so that a text holding another is hidden whole.
    std::vector<std::pair<std::string_view, std::string_view>> secrets = {
        {password_, "<PASS>"}, {connecting_password_, "<PASS>"},
        {user_, "<LOGIN>"},    {connecting_user_, "<LOGIN>"},
        {dsn_, "<DATABASE>"},  {connecting_dsn_, "<DATABASE>"},
    };
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    hide_connection_passwords(line);
    for (const auto& [secret, shown] : secrets) hide(line, secret, shown);
    return line;
}

}  // namespace zeklor
