/*
 * Stands between the program and the ODBC driver manager: a call is counted, fails if a fault is
 * armed for its number, and otherwise goes on to OdbcApi. Statements are also sorted by their text
 * into block lookups and others, so that a test can learn which call numbers belong to block
 * lookups. As a handle is used before its text is known, its calls wait in calls_on_ until the
 * text arrives. injected_last_ links a failure to GetDiagRec, which then makes up the diagnostics
 * instead of asking the driver.
 */
#include "support/faulty_odbc.h"

#include <algorithm>
#include <cstring>

#include "db/block_lookup.h"
#include "db/cursor.h"
#include "db/parameter_table.h"
#include "db/session.h"

namespace zeklor::test {

// One fault per kind of call, counted from the last reset(); arming the same kind again replaces
// it.
void FaultyOdbc::fail(Op op, int nth, SQLRETURN rc, bool every_after) {
    faults_[op] = Fault{nth, rc, every_after};
}

// Works by text and not by number: inject_text() fails every block statement until reset().
void FaultyOdbc::fail_block_lookups() {
    fail_blocks_ = true;
}

// What is known of living handles stays, so a statement prepared before the reset is still
// recognised when it is executed again.
void FaultyOdbc::reset() {
    fail_blocks_ = false;
    block_calls_.clear();
    keyed_cursor_calls_.clear();
    faults_.clear();
    calls_.clear();
    sent_texts_.clear();
    bound_texts_.clear();
    diagnostic_reads_.clear();
}

int FaultyOdbc::calls(Op op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

// A block statement's call is recorded at once, that of a plain one is dropped, and that of a
// statement not yet sorted waits. Block is tested first, so a handle that has carried both kinds
// of text counts as block.
void FaultyOdbc::note_call(SQLHANDLE stmt, Op op, int n) {
    if (block_statements_.count(stmt) != 0) {
        block_calls_.insert({op, n});
        if (keyed_cursor_statements_.count(stmt) != 0) keyed_cursor_calls_.insert({op, n});
    } else if (plain_statements_.count(stmt) == 0) {
        calls_on_[stmt].push_back({op, n});
    }
}

// Sorts the statement by its text and reports whether it must fail as a block lookup. `rc` is
// written only in that case.
bool FaultyOdbc::inject_text(SQLHSTMT stmt, const std::string& text, SQLRETURN& rc) {
    const bool block = is_block_text(text);
    if (block) {
        const bool keyed_cursor = is_keyed_cursor_text(text);
        if (keyed_cursor) keyed_cursor_statements_.insert(stmt);
        // True only the first time, when the waiting calls are taken over: a statement allocated
        // as call 4 and bound as call 7 adds both numbers once its block text is seen.
        if (block_statements_.insert(stmt).second) {
            for (const auto& call : calls_on_[stmt]) {
                block_calls_.insert(call);
                if (keyed_cursor) keyed_cursor_calls_.insert(call);
            }
        }
    } else {
        plain_statements_.insert(stmt);
    }
    // The waiting calls have been taken over by now, or belong to a plain statement and are of no
    // more interest.
    calls_on_.erase(stmt);
    if (!block || !fail_blocks_) return false;
    rc = SQL_ERROR;
    injected_last_ = true;
    return true;
}

// `rc` is set only when the result is true; callers must not read it otherwise. The count has
// already risen on return, so calls(op) is then the number of this very call.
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
    // Any type other than environment and connection counts as a statement.
    Op op = type == SQL_HANDLE_ENV   ? Op::AllocEnv
            : type == SQL_HANDLE_DBC ? Op::AllocDbc
                                     : Op::AllocStmt;
    SQLRETURN rc;
    if (inject(op, rc)) {
        *output = nullptr;
        return rc;
    }
    rc = OdbcApi::AllocHandle(type, input, output);
    // Only handles the driver really gave out are tracked, otherwise open_statements() would count
    // failed allocations.
    if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc)) {
        statements_.insert(*output);
        note_call(*output, op, calls(op));
    }
    return rc;
}

SQLRETURN FaultyOdbc::FreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_STMT) {
        // The driver manager may give the same handle value to a later statement. Any record left
        // behind would make that one look like a probe, a block lookup or an open rowset.
        statements_.erase(handle);
        probes_.erase(handle);
        rowsets_.erase(handle);
        prepared_.erase(handle);
        calls_on_.erase(handle);
        block_statements_.erase(handle);
        keyed_cursor_statements_.erase(handle);
        plain_statements_.erase(handle);
    }
    return OdbcApi::FreeHandle(type, handle);
}

SQLRETURN FaultyOdbc::SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER length) {
    // An array size of 1 is the ordinary single-row fetch and is not refused. ODBC passes this
    // number in the pointer argument itself, hence the cast.
    const bool rowset_attribute =
        (attribute == SQL_ATTR_ROW_ARRAY_SIZE && reinterpret_cast<SQLULEN>(value) > 1) ||
        attribute == SQL_ATTR_ROW_STATUS_PTR || attribute == SQL_ATTR_ROWS_FETCHED_PTR;
    if (refuse_rowsets && rowset_attribute) return SQL_ERROR;
    SQLRETURN rc = OdbcApi::SetStmtAttr(stmt, attribute, value, length);
    // The addresses are kept so that Fetch can change row states where the caller will look for
    // them. Setting one to null is recorded too, and Fetch then leaves the rows alone.
    if (rc != SQL_ERROR && attribute == SQL_ATTR_ROW_STATUS_PTR) {
        rowsets_[stmt].status = static_cast<SQLUSMALLINT*>(value);
    } else if (rc != SQL_ERROR && attribute == SQL_ATTR_ROWS_FETCHED_PTR) {
        rowsets_[stmt].fetched = static_cast<SQLULEN*>(value);
    }
    return rc;
}

SQLRETURN FaultyOdbc::Connect(SQLHDBC dbc, const std::string& dsn, const std::string& user,
                              const std::string& password) {
    SQLRETURN rc;
    // Asked before `offline`, so a connection can be made to fail without any driver.
    if (inject(Op::Connect, rc)) return rc;
    // Cleared before the real call, so that an error of the driver is explained by its own
    // diagnostics.
    injected_last_ = false;
    if (offline) return SQL_SUCCESS;
    return OdbcApi::Connect(dbc, connect_dsn.value_or(dsn), user, password);
}

SQLRETURN FaultyOdbc::GetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                              SQLSMALLINT* out_length) {
    if (type == SQL_DBMS_NAME && (dbms_name || offline)) {
        const std::string name = dbms_name.value_or("SQLite");
        // A name too long for the buffer is cut but reported in full, as ODBC does: "SQLite" with
        // length 4 gives "SQL" and 6.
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
    const bool injected = inject(Op::BindParameter, rc);
    // Noted even when the call fails, so the number of a failed call can still be assigned to its
    // block lookup.
    note_call(stmt, Op::BindParameter, calls(Op::BindParameter));
    if (injected) return rc;
    // A negative indicator marks NULL or a terminated string and gives no length to copy. The text
    // is taken as it stands at binding; values put into the buffer later are not seen.
    if (c_type == SQL_C_CHAR && indicator != nullptr && *indicator >= 0) {
        bound_texts_.emplace_back(static_cast<const char*>(value),
                                  static_cast<std::size_t>(*indicator));
    }
    return OdbcApi::BindParameter(stmt, number, c_type, sql_type, column_size, value, buffer_length,
                                  indicator);
}

SQLRETURN FaultyOdbc::ExecDirect(SQLHSTMT stmt, const std::string& text) {
    SQLRETURN rc;
    // The probe has a kind of its own and its allocation is taken back: if that was statement 1,
    // the next statement is number 1 again. Its text is not added to sent_texts_ either.
    if (text == Session::kCharacterSetProbe) {
        // Its statement was counted as allocated before its text was known.
        if (statements_.count(stmt) != 0 && calls_[Op::AllocStmt] > 0) --calls_[Op::AllocStmt];
        // From here on BindCol and Fetch recognise the handle and leave their counters alone.
        probes_[stmt] = ProbeColumn{};
        if (inject(Op::CharsetProbe, rc)) return rc;
        injected_last_ = false;
        return OdbcApi::ExecDirect(stmt, text);
    }
    const Op op = writes_parameter_table(text) ? Op::ParameterTable : Op::ExecDirect;
    const bool injected = inject(op, rc);
    if (op == Op::ExecDirect) {
        // inject_text() stands first because it must sort the statement even if the armed fault
        // has already struck. Texts that write the parameter table do not come here, so their
        // handle stays unsorted.
        if (inject_text(stmt, text, rc) && !injected) {
            note_call(stmt, op, calls(op));
            return rc;
        }
        note_call(stmt, op, calls(op));
    } else {
        note_call(stmt, op, calls(op));  // of the block statement that follows, if it is one
    }
    if (injected) return rc;
    injected_last_ = false;
    // Only texts that go on to the driver are listed, not those of failed calls.
    sent_texts_.push_back(text);
    return OdbcApi::ExecDirect(stmt, text);
}

SQLRETURN FaultyOdbc::Prepare(SQLHSTMT stmt, const std::string& text) {
    SQLRETURN rc;
    // Execute has no text of its own and sorts the statement by this one; until then the number of
    // this call waits with the others.
    prepared_[stmt] = text;
    const bool injected = inject(Op::Prepare, rc);
    note_call(stmt, Op::Prepare, calls(Op::Prepare));
    if (injected) return rc;
    injected_last_ = false;
    sent_texts_.push_back(text);
    return OdbcApi::Prepare(stmt, text);
}

SQLRETURN FaultyOdbc::Execute(SQLHSTMT stmt) {
    SQLRETURN rc;
    // Shares the count of ExecDirect, so `nth` runs over direct and prepared executions together.
    const bool injected = inject(Op::ExecDirect, rc);
    // A separate variable, as joining both calls with || would skip the sorting after an injected
    // failure.
    const bool injected_by_text = inject_text(stmt, prepared_[stmt], rc);
    note_call(stmt, Op::ExecDirect, calls(Op::ExecDirect));
    if (injected || injected_by_text) return rc;
    injected_last_ = false;
    return OdbcApi::Execute(stmt);
}

SQLRETURN FaultyOdbc::BindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                              SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    SQLRETURN rc;
    if (auto probe = probes_.find(stmt); probe != probes_.end()) {
        // The place of the answer is remembered so that Fetch can put another one there.
        probe->second = ProbeColumn{value, buffer_length, indicator};
        return OdbcApi::BindCol(stmt, number, c_type, value, buffer_length, indicator);
    }
    const bool injected = inject(Op::BindCol, rc);
    note_call(stmt, Op::BindCol, calls(Op::BindCol));
    if (injected) return rc;
    return OdbcApi::BindCol(stmt, number, c_type, value, buffer_length, indicator);
}

SQLRETURN FaultyOdbc::Fetch(SQLHSTMT stmt) {
    SQLRETURN rc;
    if (auto probe = probes_.find(stmt); probe != probes_.end()) {
        rc = OdbcApi::Fetch(stmt);
        const ProbeColumn& column = probe->second;
        if (SQL_SUCCEEDED(rc) && probe_answer && column.value != nullptr &&
            column.buffer_length > 0) {
            // Replaces what the driver fetched. The indicator keeps the full length, so a
            // five-character answer in a four-byte buffer leaves three characters and reports 5,
            // like a truncated column.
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
    const bool injected = inject(Op::Fetch, rc);
    note_call(stmt, Op::Fetch, calls(Op::Fetch));
    if (injected) return rc;
    injected_last_ = false;
    rc = OdbcApi::Fetch(stmt);
    auto it = rowsets_.find(stmt);
    // Rows are counted one by one only if the caller gave both a status array and a row counter,
    // and only after a successful fetch.
    if (it == rowsets_.end() || it->second.status == nullptr || it->second.fetched == nullptr ||
        (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)) {
        return rc;
    }
    const Rowset& rowset = it->second;
    // Starts anew with each fetch; a cut row in one rowset does not affect the next.
    bool after_cut = false;
    for (SQLULEN i = 0; i < *rowset.fetched; ++i) {
        SQLRETURN row_rc;
        // Row numbers run on across fetches: with rowsets of three, row 4 is the first row of the
        // second fetch.
        const bool injected_row = inject(Op::FetchRow, row_rc);
        note_call(stmt, Op::FetchRow, calls(Op::FetchRow));
        if (injected_row) {
            rowset.status[i] = SQL_ROW_ERROR;
            // ODBC reports a rowset with some failed rows as success with information, so the
            // return code armed for the row is not used.
            rc = SQL_SUCCESS_WITH_INFO;
            continue;
        }
        // Once a row comes with information, as a truncated one does, that row and all after it in
        // the rowset are marked as errors.
        after_cut =
            after_cut || (rows_in_error_after_cut && rowset.status[i] == SQL_ROW_SUCCESS_WITH_INFO);
        if (after_cut) rowset.status[i] = SQL_ROW_ERROR;
    }
    return rc;
}

SQLRETURN FaultyOdbc::GetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                 SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                 SQLSMALLINT buffer_length, SQLSMALLINT* text_length) {
    // Every read is noted, also one past the last record, so a test can see how far the caller
    // went.
    diagnostic_reads_.emplace_back(handle, record);
    if (injected_last_ && !injected_diagnostics.empty()) {
        // Records are numbered from 1, and SQL_NO_DATA is what ends a caller's loop over them.
        if (record < 1 || static_cast<std::size_t>(record) > injected_diagnostics.size()) {
            return SQL_NO_DATA;
        }
        const Diagnostic& d = injected_diagnostics[static_cast<std::size_t>(record - 1)];
        // An SQLSTATE has five characters; the sixth byte copied is its terminator.
        std::memcpy(state, d.state.c_str(), std::min<std::size_t>(d.state.size(), 5) + 1);
        *native = d.native;
        const std::size_t room = static_cast<std::size_t>(buffer_length);
        // One byte is kept for the terminator, so the buffer must have room for at least that. The
        // full length is reported below even if the text was cut.
        const std::size_t shown = std::min(d.message.size(), room - 1);
        std::memcpy(message, d.message.data(), shown);
        message[shown] = '\0';
        if (text_length != nullptr) *text_length = static_cast<SQLSMALLINT>(d.message.size());
        return SQL_SUCCESS;
    }
    // Without prepared diagnostics, an injected failure has a single record with the general state
    // HY000.
    if (injected_last_) {
        if (record != 1) return SQL_NO_DATA;
        std::memcpy(state, "HY000", 6);
        *native = injected_native;
        const char text[] = "injected failure";
        std::memcpy(message, text,
                    std::min<std::size_t>(sizeof text, static_cast<std::size_t>(buffer_length)));
        if (text_length != nullptr) *text_length = sizeof text - 1;
        return SQL_SUCCESS;
    }
    return OdbcApi::GetDiagRec(type, handle, record, state, native, message, buffer_length,
                               text_length);
}

}  // namespace zeklor::test
