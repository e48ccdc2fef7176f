// The one layer over the ODBC entry points. The session, the cursor engine and the lookups
// call only this; tests wrap it to make any step fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/odbc.h"

namespace zeklor {

class OdbcApi {
  public:
    virtual ~OdbcApi() = default;

    virtual SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
    virtual SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle);
    virtual SQLRETURN SetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length);
    virtual SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER length);
    virtual SQLRETURN Connect(SQLHDBC dbc, const std::string& dsn, const std::string& user,
                              const std::string& password);
    virtual SQLRETURN Disconnect(SQLHDBC dbc);
    virtual SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                              SQLSMALLINT* out_length);
    virtual SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                                    SQLSMALLINT sql_type, SQLULEN column_size, SQLPOINTER value,
                                    SQLLEN buffer_length, SQLLEN* indicator);
    virtual SQLRETURN ExecDirect(SQLHSTMT stmt, const std::string& text);
    virtual SQLRETURN Prepare(SQLHSTMT stmt, const std::string& text);
    virtual SQLRETURN Execute(SQLHSTMT stmt);
    // SQL_CLOSE, SQL_UNBIND or SQL_RESET_PARAMS: the statement stays allocated.
    virtual SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option);
    virtual SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                              SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator);
    virtual SQLRETURN Fetch(SQLHSTMT stmt);
    // The next data source the driver manager knows (SQL_FETCH_FIRST, then SQL_FETCH_NEXT):
    // its name into `name`.
    virtual SQLRETURN DataSources(SQLHENV env, SQLUSMALLINT direction, std::string& name);
    virtual SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                 SQLSMALLINT buffer_length, SQLSMALLINT* text_length);
};

// The driver manager itself.
OdbcApi& real_odbc();

// Whether the driver manager lists a data source named `dsn` (ASCII letters of either case,
// as it looks names up); nullopt when it lists none at all or cannot be asked.
std::optional<bool> data_source_listed(OdbcApi& api, std::string_view dsn);

}  // namespace zeklor
