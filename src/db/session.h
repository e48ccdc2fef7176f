// The one ODBC connection of a run: connect from the settings file, reconnect, disconnect,
// and the diagnostic record of the last failed call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc.h"

#include "db/odbc_api.h"
#include "util/sleep.h"

namespace zeklor {

class RunLog;

struct DiagRecord {
    char state[256];
    char message[1000];
    std::int32_t native;
};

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

    // `sleep` must outlive the session.
    Session(OdbcApi& api, RunLog& log, const Sleeper& sleep);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads DATABASE, LOGIN and PASS from the settings file, decrypts them under the
    // credential key and connects. 0 connected, -1 failed, kConnectRefused (both logged).
    int dbConnectIni(const std::string& settings_path,
                     const std::optional<std::string>& credential_key);
    // 0 connected, -1 failed, kConnectRefused when the character set probe delivered anything
    // but 0xE4 (logged; the connection is closed again). A connection open before is
    // disconnected first and its handles released.
    int dbConnect(std::string_view user, std::string_view password, std::string_view dsn);
    int dbDisconnect();
    // Up to five attempts with the stored credentials, 60 s apart: 1 re-established, 0 not.
    // A refused character set ends the attempts at once, and so does a stop from outside.
    int dbReconnect();
    // Fills `diag` from diagnostic record 1 of the handle.
    SQLRETURN dbGetDiag(SQLSMALLINT handle_type, SQLHANDLE handle);

    bool connected() const { return connected_; }
    SQLHDBC connection() const { return dbc_; }
    Dialect dialect() const { return dialect_; }
    OdbcApi& api() { return api_; }
    RunLog& log() { return log_; }

    DiagRecord diag{};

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

    // The parameter table of the embedded backend (see Cursor): created once per
    // connection, used by one open cursor at a time.
    bool parameter_table_created = false;
    bool parameter_table_in_use = false;

private:
    struct Prepared {
        std::string source;
        std::string schema;
        SQLHSTMT stmt;
    };
    void release_handles();
    void forget_credentials();
    // 0 the probe delivered 0xE4, kConnectRefused anything else, -1 it failed (diagnostics
    // fetched).
    int check_character_set();

    OdbcApi& api_;
    RunLog& log_;
    const Sleeper& sleep_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
    std::vector<Prepared> prepared_;
    Dialect dialect_ = Dialect::SqlServer;
    // Kept from start-up for the reconnects; wiped when the session ends.
    std::string dsn_;
    std::string user_;
    std::string password_;
};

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
