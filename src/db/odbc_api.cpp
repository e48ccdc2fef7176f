#include "db/odbc_api.h"

#include <cstdint>

#include "util/sanitizer.h"

namespace zeklor {

namespace {
// ODBC's prototypes take non-const SQLCHAR*; the driver manager does not write to these.
SQLCHAR* sql_text(const std::string& text) {
    // The pointer is valid only while `text` lives unchanged. c_str() ends in a NUL, which the
    // SQL_NTS lengths in the calls below rely on.
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}
}  // namespace

SQLRETURN OdbcApi::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    return SQLAllocHandle(type, input, output);
}

SQLRETURN OdbcApi::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    return SQLFreeHandle(type, handle);
}

SQLRETURN OdbcApi::SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                              SQLINTEGER length) {
    return SQLSetEnvAttr(env, attribute, value, length);
}

SQLRETURN OdbcApi::SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                               SQLINTEGER length) {
    return SQLSetStmtAttr(stmt, attribute, value, length);
}

SQLRETURN OdbcApi::Connect(SQLHDBC dbc, const std::string& dsn, const std::string& user,
                           const std::string& password) {
    ZEKLOR_IGNORE_DRIVER_ALLOCATIONS;
    return SQLConnect(dbc, sql_text(dsn), SQL_NTS, sql_text(user), SQL_NTS, sql_text(password),
                      SQL_NTS);
}

SQLRETURN OdbcApi::Disconnect(SQLHDBC dbc) {
    return SQLDisconnect(dbc);
}

SQLRETURN OdbcApi::GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                           SQLSMALLINT* out_length) {
    return SQLGetInfo(dbc, type, value, length, out_length);
}

SQLRETURN OdbcApi::BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                                 SQLSMALLINT sql_type, SQLULEN column_size, SQLPOINTER value,
                                 SQLLEN buffer_length, SQLLEN* indicator) {
    // Parameters are input only, with no decimal digits. The driver keeps the value and indicator
    // addresses and reads them at execution, so both must stay alive until then.
    return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, c_type, sql_type, column_size, 0, value,
                            buffer_length, indicator);
}

SQLRETURN OdbcApi::ExecDirect(SQLHSTMT stmt, const std::string& text) {
    return SQLExecDirect(stmt, sql_text(text), SQL_NTS);
}

SQLRETURN OdbcApi::DataSources(SQLHENV env, SQLUSMALLINT direction, std::string& name) {
    SQLCHAR found[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR description[512] = {};
    SQLSMALLINT found_length = 0;
    SQLSMALLINT description_length = 0;
    const SQLRETURN rc = SQLDataSources(env, direction, found, sizeof found, &found_length,
                                        description, sizeof description, &description_length);
    name = SQL_SUCCEEDED(rc) ? reinterpret_cast<const char*>(found) : "";
    return rc;
}

SQLRETURN OdbcApi::Prepare(SQLHSTMT stmt, const std::string& text) {
    return SQLPrepare(stmt, sql_text(text), SQL_NTS);
}

SQLRETURN OdbcApi::Execute(SQLHSTMT stmt) {
    return SQLExecute(stmt);
}

SQLRETURN OdbcApi::FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    return SQLFreeStmt(stmt, option);
}

SQLRETURN OdbcApi::BindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER value,
                           SQLLEN buffer_length, SQLLEN* indicator) {
    return SQLBindCol(stmt, number, c_type, value, buffer_length, indicator);
}

SQLRETURN OdbcApi::Fetch(SQLHSTMT stmt) {
    return SQLFetch(stmt);
}

SQLRETURN OdbcApi::GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                              SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                              SQLSMALLINT buffer_length, SQLSMALLINT* text_length) {
    return SQLGetDiagRec(type, handle, record, state, native, message, buffer_length, text_length);
}

OdbcApi& real_odbc() {
    // Built on the first call and shared by all callers; the class holds no data of its own.
    static OdbcApi api;
    return api;
}

std::optional<bool> data_source_listed(OdbcApi& api, std::string_view dsn) {
    SQLHENV env = nullptr;
    if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return std::nullopt;
    api.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                   reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto lower = [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    };
    bool any = false;
    bool listed = false;
    std::string name;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(api.DataSources(env, direction, name)); direction = SQL_FETCH_NEXT) {
        any = true;
        listed = listed || same(name, dsn);
    }
    api.FreeHandle(SQL_HANDLE_ENV, env);
    if (!any) return std::nullopt;
    return listed;
}

}  // namespace zeklor
