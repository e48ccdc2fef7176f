// The one ODBC connection of a run: connect from the settings file, reconnect, disconnect,
// and the one place that logs a failed step with its diagnostic records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/failure.h"
#include "db/odbc_api.h"
#include "db/parameter_table.h"
#include "log/run_log.h"
#include "platform/odbc.h"
#include "settings/stored_login.h"
#include "util/sleep.h"

namespace zeklor {

// Chosen from the connected database itself, never from a setting.
enum class Dialect { SqlServer, Sqlite };

class Session {
  public:
    static constexpr int kReconnectAttempts = 5;
    static constexpr std::chrono::milliseconds kReconnectWait{60'000};
    // dbConnect reached SQL Server, but its text does not arrive as single bytes of Latin-1:
    // a setting of the driver or the host, which no further attempt can mend.
    static constexpr int kConnectRefused = -2;
    // Sent after every connect to SQL Server, with the default statement attributes: the
    // a-umlaut of the server's code page (228 in CP1252) must arrive as the one byte 0xE4.
    static constexpr std::string_view kCharacterSetProbe = "SELECT CHAR(228)";
    // The records of one failed call that the log shows, and the characters of each
    // message shown there.
    static constexpr std::size_t kDiagnosticsKept = 8;
    static constexpr std::size_t kDiagnosticMessageShown = 200;
    // The line that follows the report of a failed connect or statement step.
    static constexpr const char* kDiagnosticText = "ODBC-Diagnose: %s";

    // `sleep` and `files` (which the settings file is read through) must outlive the session.
    Session(OdbcApi& api, RunLog& log, const Sleeper& sleep, FileSystem& files);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads DATABASE, LOGIN and PASS from the settings file, decrypts them under the
    // credential key and connects. 0 connected, -1 failed, kConnectRefused (both logged).
    int dbConnectIni(const std::string& settings_path,
                     const std::optional<std::string>& credential_key);
    // Whether the last connect failed in a way that no further attempt can mend: nothing to
    // connect with (no key, the settings file unreadable, a value that does not decrypt), an
    // answer of answer_cannot_heal, or a refused character set. dbReconnect stops at it.
    bool cannot_heal() const { return cannot_heal_; }
    // 0 connected, -1 failed (with the failing call's records), kConnectRefused when the
    // character set probe delivered anything but 0xE4 (logged; the connection is closed
    // again). A connection open before is disconnected first and its handles released.
    DbStatus dbConnect(std::string_view user, std::string_view password, std::string_view dsn);
    int dbDisconnect();
    // Up to five attempts with the stored credentials, 60 s apart: 1 re-established, 0 not.
    // A refused character set ends the attempts at once, and so does a stop from outside.
    int dbReconnect();
    // The failure of a call on the connection that returned `rc` (a statement that could
    // not be allocated): its records are read only while connected, as a connection handle
    // without its connection has nothing of the driver's to give (and some driver managers
    // fail on it).
    DbFailure connection_failure(SQLRETURN rc) const;
    // Logs the report of a failed step, then the failure's records (if any) on their own
    // line.
    template <typename... Args>
    void log_failure(const DbFailure& failure, const char* format, const Args&... args) {
        log_.logf_cause(format, args...);
        if (!failure.empty()) log_.logf_reason(kDiagnosticText, describe(failure).c_str());
    }
    // The failure's records as that line shows them (empty without records): with nothing
    // of the login in it (each of the data-source name, the user and the password shown as
    // <DATABASE>, <LOGIN>, <PASS>, and a PWD=... of a connection text as PWD=***).
    std::string describe(const DbFailure& failure) const;

    bool connected() const { return connected_; }
    SQLHDBC connection() const { return dbc_; }
    Dialect dialect() const { return dialect_; }
    OdbcApi& api() { return api_; }
    RunLog& log() { return log_; }

    // Statements prepared once and executed again with new values: the lookups an export
    // makes for every badge, the cursors a job opens again and again (CursorDecl::prepared).
    // One per query text (`source`, before the schema is put in) and schema; they belong to the
    // connection and go with it, or with release_prepared() at the end of an export.
    SQLHSTMT find_prepared(std::string_view source, std::string_view schema) const;
    // The statement kept for `source` in `schema`, handed over to the caller (nullptr when
    // there is none): a cursor holds it while it is open and keeps it again when it closes.
    SQLHSTMT take_prepared(std::string_view source, std::string_view schema);
    // Keeps `stmt` for `source`, releasing a statement kept before for it.
    void keep_prepared(std::string_view source, std::string_view schema, SQLHSTMT stmt);
    // Releases the statement kept for `source` (after a failure it may be unusable).
    void discard_prepared(std::string_view source);
    void release_prepared();

    // The parameter table of the embedded backend (db/parameter_table.h): one per
    // connection, forgotten with it.
    ParameterTable& parameter_table() { return parameter_table_; }

  private:
    struct Prepared {
        std::string source;
        std::string schema;
        SQLHSTMT stmt;
    };
    void release_handles();
    void log_login_problem(const StoredLogin& login, const std::string& settings_path);
    void forget_credentials();
    // 0 the probe delivered 0xE4, kConnectRefused anything else, -1 it failed.
    DbStatus check_character_set();

    OdbcApi& api_;
    RunLog& log_;
    const Sleeper& sleep_;
    FileSystem& fs_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
    bool cannot_heal_ = false;
    std::vector<Prepared> prepared_;
    ParameterTable parameter_table_;
    // The login of the connect in progress, to keep it out of the diagnostics' line.
    std::string connecting_dsn_;
    std::string connecting_user_;
    std::string connecting_password_;
    Dialect dialect_ = Dialect::SqlServer;
    // Kept from start-up for the reconnects; wiped when the session ends.
    std::string dsn_;
    std::string user_;
    std::string password_;
};

// Whether a failed connect's records say that the next attempt would fail the same way
// (see docs/decisions.md, "Failures that cannot heal").
bool answer_cannot_heal(const std::vector<DiagnosticEntry>& records);
// Whether they say that the server refused the login for good (wrong user or password, an
// account disabled or locked).
bool answer_refuses_login(const std::vector<DiagnosticEntry>& records);

// Releases the statements an export kept (Session::keep_prepared) when it ends, however it
// ends.
class PreparedScope {
  public:
    explicit PreparedScope(Session& session) : session_(session) {}
    ~PreparedScope() { session_.release_prepared(); }
    PreparedScope(const PreparedScope&) = delete;
    PreparedScope& operator=(const PreparedScope&) = delete;

  private:
    Session& session_;
};

}  // namespace zeklor
