// Wraps the real driver manager and makes a chosen call fail, counting calls of each kind;
// it also keeps the statements that are allocated and not yet released.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/odbc_api.h"

namespace zeklor::test {

// ExecDirect counts every execution of a query: of a text (SQLExecDirect) and of a prepared
// statement (SQLExecute). Prepare is the preparation of a statement kept for re-execution;
// ParameterTable the creation or filling of the embedded backend's parameter table;
// CharsetProbe the execution of the character set probe after a connect to SQL Server
// (Session::kCharacterSetProbe). The probe is part of the connect: none of its calls count
// as another step, so the counts of a test's own steps are the same on every backend.
// FetchRow counts the rows that fetches of rowsets brought (a statement with a row status
// array); failing one marks it SQL_ROW_ERROR in a fetch that gives SQL_SUCCESS_WITH_INFO,
// as a driver reports an error in one row of a rowset.
enum class Op {
    AllocEnv,
    AllocDbc,
    AllocStmt,
    Connect,
    BindParameter,
    ExecDirect,
    BindCol,
    Fetch,
    Prepare,
    ParameterTable,
    CharsetProbe,
    FetchRow,
};

class FaultyOdbc : public OdbcApi {
  public:
    static constexpr SQLINTEGER kInjectedNative = 4711;

    // The `nth` call (from 1) of `op` returns `rc` instead of reaching the driver;
    // `every_after` makes every later call of it fail too.
    void fail(Op op, int nth, SQLRETURN rc = SQL_ERROR, bool every_after = false);
    // Every execution of a block lookup's statement fails (SQL_ERROR), beside the faults by
    // count: the records' own lookups answer, one by one. reset() ends it.
    void fail_block_lookups();
    void reset();
    // Connects succeed without reaching a driver (unless a fault says otherwise): for runs
    // that need no database. Such a connection names itself "SQLite" (see dbms_name), so
    // the session sends it no character set probe.
    bool offline = false;
    // The native code of the diagnostic record after an injected failure.
    SQLINTEGER injected_native = kInjectedNative;
    // The diagnostic records after an injected failure instead of the one of HY000 and
    // injected_native: a driver's own answer (a refused login, a broken link).
    struct Diagnostic {
        std::string state;
        SQLINTEGER native;
        std::string message;
    };
    std::vector<Diagnostic> injected_diagnostics;
    // The name SQL_DBMS_NAME answers instead of the driver's. "Microsoft SQL Server" makes a
    // SQLite connection pass for SQL Server: the session then sends it the character set
    // probe, which SQLite answers with its UTF-8 a-umlaut (C3 A4).
    std::optional<std::string> dbms_name;
    // What the character set probe's fetch delivers instead of the driver's answer.
    std::optional<std::string> probe_answer;
    // Connects reach this data source instead of the one the tool names: a data source whose
    // settings changed between two connects.
    std::optional<std::string> connect_dsn;
    // Behaves as a driver seen on SQL Server that, from the first row of a rowset whose text
    // it cut, marks that row and every later one of the rowset SQL_ROW_ERROR (their values
    // and lengths right, the fetch's only diagnostic record the cut's 01004).
    bool rows_in_error_after_cut = false;
    // Behaves as a driver that takes no rowset attributes: setting a row array size above one,
    // a row status array or a rows-fetched count fails.
    bool refuse_rowsets = false;
    int calls(Op op) const;
    // Every diagnostic record asked for since the last reset(): the handle and the record's
    // number, in the order asked.
    const std::vector<std::pair<SQLHANDLE, SQLSMALLINT>>& diagnostic_reads() const {
        return diagnostic_reads_;
    }
    std::size_t open_statements() const { return statements_.size(); }
    // Every query text sent (executed directly or prepared) and every text value bound,
    // since the last reset(): what reached the database as query and what as values.
    const std::vector<std::string>& sent_texts() const { return sent_texts_; }
    const std::vector<std::string>& bound_texts() const { return bound_texts_; }
    // The calls (kind, number of the call of its kind) made on the statements of block
    // lookups, whose failures the lookups answer one by one instead, since the last reset().
    const std::set<std::pair<Op, int>>& block_calls() const { return block_calls_; }
    // Of those, the calls on the statements of keyed cursors, whose failure is answered by
    // a cursor's rows and the records' own lookups.
    const std::set<std::pair<Op, int>>& keyed_cursor_calls() const { return keyed_cursor_calls_; }

    SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) override;
    SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                          SQLINTEGER length) override;
    SQLRETURN FreeHandle(SQLSMALLINT type, SQLHANDLE handle) override;
    SQLRETURN Connect(SQLHDBC dbc, const std::string& dsn, const std::string& user,
                      const std::string& password) override;
    SQLRETURN GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                      SQLSMALLINT* out_length) override;
    SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLULEN column_size, SQLPOINTER value,
                            SQLLEN buffer_length, SQLLEN* indicator) override;
    SQLRETURN ExecDirect(SQLHSTMT stmt, const std::string& text) override;
    SQLRETURN Prepare(SQLHSTMT stmt, const std::string& text) override;
    SQLRETURN Execute(SQLHSTMT stmt) override;
    SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER value,
                      SQLLEN buffer_length, SQLLEN* indicator) override;
    SQLRETURN Fetch(SQLHSTMT stmt) override;
    // After an injected failure, diagnostic record 1 reads HY000 / injected_native, or the
    // records read injected_diagnostics.
    SQLRETURN GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                         SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT buffer_length,
                         SQLSMALLINT* text_length) override;

  private:
    std::vector<std::pair<SQLHANDLE, SQLSMALLINT>> diagnostic_reads_;
    struct Fault {
        int nth;
        SQLRETURN rc;
        bool every_after;
    };
    // The injected result for this call of `op`, or nothing when the driver is to answer.
    bool inject(Op op, SQLRETURN& rc);

    // The column buffer of a character set probe's statement.
    struct ProbeColumn {
        SQLPOINTER value = nullptr;
        SQLLEN buffer_length = 0;
        SQLLEN* indicator = nullptr;
    };

    std::map<Op, Fault> faults_;
    std::map<Op, int> calls_;
    struct Rowset {
        SQLUSMALLINT* status = nullptr;
        SQLULEN* fetched = nullptr;
    };
    // Notes the call `n` of `op` on `stmt`, for block_calls().
    void note_call(SQLHANDLE stmt, Op op, int n);
    // Notes whether `text`, executed on `stmt`, is a block lookup's; true (with `rc`) when
    // that execution is to fail.
    bool inject_text(SQLHSTMT stmt, const std::string& text, SQLRETURN& rc);

    std::set<SQLHANDLE> statements_;
    std::map<SQLHANDLE, ProbeColumn> probes_;
    std::map<SQLHANDLE, Rowset> rowsets_;
    bool fail_blocks_ = false;
    std::map<SQLHANDLE, std::string> prepared_;
    // The calls on each statement before its text shows whether it is a block lookup's.
    std::map<SQLHANDLE, std::vector<std::pair<Op, int>>> calls_on_;
    std::set<SQLHANDLE> block_statements_;
    std::set<SQLHANDLE> plain_statements_;
    std::set<std::pair<Op, int>> block_calls_;
    std::set<SQLHANDLE> keyed_cursor_statements_;
    std::set<std::pair<Op, int>> keyed_cursor_calls_;
    std::vector<std::string> sent_texts_;
    std::vector<std::string> bound_texts_;
    bool injected_last_ = false;
};

}  // namespace zeklor::test
