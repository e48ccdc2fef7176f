#include "db/odbc_api.h"

#include "util/sanitizer.h"

namespace zeklor {

namespace {
// ODBC's prototypes take non-const SQLCHAR*; the driver manager does not write to these.
SQLCHAR* sql_text(const std::string& text) {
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
    return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, c_type, sql_type, column_size, 0, value,
                            buffer_length, indicator);
}

SQLRETURN OdbcApi::ExecDirect(SQLHSTMT stmt, const std::string& text) {
    return SQLExecDirect(stmt, sql_text(text), SQL_NTS);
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
    static OdbcApi api;
    return api;
}

}  // namespace zeklor
