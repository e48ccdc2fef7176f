#include "support/faulty_odbc.h"

#include "db/cursor.h"
#include "db/parameter_table.h"
#include "db/session.h"

#include <algorithm>
#include <cstring>

namespace zeklor::test {

void FaultyOdbc::fail(Op op, int nth, SQLRETURN rc, bool every_after) {
    faults_[op] = Fault{nth, rc, every_after};
}

void FaultyOdbc::reset() {
    faults_.clear();
    calls_.clear();
    sent_texts_.clear();
    bound_texts_.clear();
}

int FaultyOdbc::calls(Op op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

bool FaultyOdbc::inject(Op op, SQLRETURN& rc) {
    int n = ++calls_[op];
    auto it = faults_.find(op);
    if (it == faults_.end()) return false;
    const Fault& fault = it->second;
    if (n == fault.nth || (fault.every_after && n > fault.nth)) {
        rc = fault.rc;
        injected_last_ = true;
        return true;
    }
    return false;
}

SQLRETURN FaultyOdbc::AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    Op op = type == SQL_HANDLE_ENV ? Op::AllocEnv : type == SQL_HANDLE_DBC ? Op::AllocDbc
                                                                           : Op::AllocStmt;
    SQLRETURN rc;
    if (inject(op, rc)) {
        *output = nullptr;
        return rc;
    }
    rc = OdbcApi::AllocHandle(type, input, output);
    if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc)) statements_.insert(*output);
    return rc;
}

SQLRETURN FaultyOdbc::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_STMT) {
        statements_.erase(handle);
        probes_.erase(handle);
    }
    return OdbcApi::FreeHandle(type, handle);
}

SQLRETURN FaultyOdbc::Connect(SQLHDBC dbc, const std::string& dsn, const std::string& user,
                              const std::string& password) {
    SQLRETURN rc;
    if (inject(Op::Connect, rc)) return rc;
    injected_last_ = false;
    if (offline) return SQL_SUCCESS;
    return OdbcApi::Connect(dbc, connect_dsn.value_or(dsn), user, password);
}

SQLRETURN FaultyOdbc::GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                              SQLSMALLINT* out_length) {
    if (type == SQL_DBMS_NAME && (dbms_name || offline)) {
        const std::string name = dbms_name.value_or("SQLite");
        std::size_t n =
            std::min(name.size(), static_cast<std::size_t>(length > 0 ? length - 1 : 0));
        std::memcpy(value, name.data(), n);
        static_cast<char*>(value)[n] = '\0';
        if (out_length != nullptr) *out_length = static_cast<SQLSMALLINT>(name.size());
        return SQL_SUCCESS;
    }
    return OdbcApi::GetInfo(dbc, type, value, length, out_length);
}

SQLRETURN FaultyOdbc::BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                                    SQLSMALLINT sql_type, SQLULEN column_size, SQLPOINTER value,
                                    SQLLEN buffer_length, SQLLEN* indicator) {
    SQLRETURN rc;
    if (inject(Op::BindParameter, rc)) return rc;
    if (c_type == SQL_C_CHAR && indicator != nullptr && *indicator >= 0) {
        bound_texts_.emplace_back(static_cast<const char*>(value),
                                  static_cast<std::size_t>(*indicator));
    }
    return OdbcApi::BindParameter(stmt, number, c_type, sql_type, column_size, value,
                                  buffer_length, indicator);
}

SQLRETURN FaultyOdbc::ExecDirect(SQLHSTMT stmt, const std::string& text) {
    SQLRETURN rc;
    if (text == Session::kCharacterSetProbe) {
        // Its statement was counted as allocated before its text was known.
        if (statements_.count(stmt) != 0 && calls_[Op::AllocStmt] > 0) --calls_[Op::AllocStmt];
        probes_[stmt] = ProbeColumn{};
        if (inject(Op::CharsetProbe, rc)) return rc;
        injected_last_ = false;
        return OdbcApi::ExecDirect(stmt, text);
    }
    if (inject(writes_parameter_table(text) ? Op::ParameterTable : Op::ExecDirect, rc)) return rc;
    injected_last_ = false;
    sent_texts_.push_back(text);
    return OdbcApi::ExecDirect(stmt, text);
}

SQLRETURN FaultyOdbc::Prepare(SQLHSTMT stmt, const std::string& text) {
    SQLRETURN rc;
    if (inject(Op::Prepare, rc)) return rc;
    injected_last_ = false;
    sent_texts_.push_back(text);
    return OdbcApi::Prepare(stmt, text);
}

SQLRETURN FaultyOdbc::Execute(SQLHSTMT stmt) {
    SQLRETURN rc;
    if (inject(Op::ExecDirect, rc)) return rc;
    injected_last_ = false;
    return OdbcApi::Execute(stmt);
}

SQLRETURN FaultyOdbc::BindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                              SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    SQLRETURN rc;
    if (auto probe = probes_.find(stmt); probe != probes_.end()) {
        probe->second = ProbeColumn{value, buffer_length, indicator};
        return OdbcApi::BindCol(stmt, number, c_type, value, buffer_length, indicator);
    }
    if (inject(Op::BindCol, rc)) return rc;
    return OdbcApi::BindCol(stmt, number, c_type, value, buffer_length, indicator);
}

SQLRETURN FaultyOdbc::Fetch(SQLHSTMT stmt) {
    SQLRETURN rc;
    if (auto probe = probes_.find(stmt); probe != probes_.end()) {
        rc = OdbcApi::Fetch(stmt);
        const ProbeColumn& column = probe->second;
        if (SQL_SUCCEEDED(rc) && probe_answer && column.value != nullptr &&
            column.buffer_length > 0) {
            std::size_t n =
                std::min(probe_answer->size(), static_cast<std::size_t>(column.buffer_length - 1));
            std::memcpy(column.value, probe_answer->data(), n);
            static_cast<char*>(column.value)[n] = '\0';
            if (column.indicator != nullptr) {
                *column.indicator = static_cast<SQLLEN>(probe_answer->size());
            }
        }
        return rc;
    }
    if (inject(Op::Fetch, rc)) return rc;
    injected_last_ = false;
    return OdbcApi::Fetch(stmt);
}

SQLRETURN FaultyOdbc::GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                 SQLSMALLINT buffer_length, SQLSMALLINT* text_length) {
    if (injected_last_) {
        std::memcpy(state, "HY000", 6);
        *native = injected_native;
        const char text[] = "injected failure";
        std::memcpy(message, text, std::min<std::size_t>(sizeof text, static_cast<std::size_t>(buffer_length)));
        if (text_length != nullptr) *text_length = sizeof text - 1;
        return SQL_SUCCESS;
    }
    return OdbcApi::GetDiagRec(type, handle, record, state, native, message, buffer_length,
                               text_length);
}

}  // namespace zeklor::test
