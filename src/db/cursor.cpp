#include "db/cursor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "db/parameter_table.h"
#include "log/run_log.h"
#include "util/text.h"

namespace zeklor {

namespace {

// ODBC takes integer attributes in the pointer argument itself, so the number is widened to
// pointer size and is not an address to read from.
SQLPOINTER int_attr(SQLULEN value) {
    return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value));
}

void log_invalid_schema(Session& session, std::string_view schema) {
    session.log().logf("Ungueltiger Schemaname '%s': Abfrage nicht ausgefuehrt",
                       schema.substr(0, 40));
}

// The schema a prepared statement is kept for: none for a text that does not name it, which
// serves every tenant of a job.
std::string_view prepared_schema(std::string_view source, std::string_view schema) {
    return source.find("%s") != std::string_view::npos ? schema : std::string_view{};
}

bool prepare_text(Session& session, const QueryText& query, std::string_view schema,
                  std::string& out) {
    // A schema that cannot be used is the one reason render_query fails, so the log message can
    // name it.
    if (render_query(dialect_text(query, session.dialect()), schema, out)) return true;
    log_invalid_schema(session, schema);
    return false;
}

}  // namespace

// Returns a reference into `query`, so the declaration must outlive it. Lookups also use this
// unrendered text as the key of their kept statement.
const std::string_view& dialect_text(const QueryText& query, Dialect dialect) {
    return dialect == Dialect::Sqlite ? query.sqlite : query.sql_server;
}

// With the schema "abc  ", the text "SELECT a FROM %s.t" becomes "SELECT a FROM abc.t". On failure
// `out` is left empty.
bool render_query(std::string_view text, std::string_view schema, std::string& out) {
    out.clear();
    // The schema is checked only when the text uses it, so a query without "%s" runs with an empty
    // schema as well.
    bool uses_schema = text.find("%s") != std::string_view::npos;
    if (uses_schema) {
        // Stored schema names may carry trailing blanks (fixed-width columns).
        schema = trim_right(schema);
        // An identifier cannot be bound as a parameter and goes into the SQL verbatim, so nothing
        // but a plain identifier may pass here. Trimming comes first so that padding does not
        // count towards the limit.
        if (schema.size() > Cursor::kSchemaLimit || !is_plain_identifier(schema)) return false;
    }
    // Room for a few placeholders; with more of them the string simply grows.
    out.reserve(text.size() + 4 * schema.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' followed by another character, or standing last, is copied as it is, so LIKE
        // patterns such as 'a%' survive.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            out.append(schema);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return true;
}

// Packs the fields one after another: a text of capacity 5, an integer and a text of capacity 10
// get the offsets 0, 5 and 9 in 19 bytes. The span is kept, not the columns, so the column array
// must outlive the record.
RowRecord::RowRecord(std::span<const Column> columns) : columns_(columns) {
    std::size_t total = 0;
    for (const Column& c : columns) {
        offsets_.push_back(total);
        total += c.integer ? sizeof(std::int32_t) : c.capacity;
    }
    buffer_.assign(total, '\0');
    indicators_.assign(columns.size(), 0);
}

std::int32_t RowRecord::integer(std::size_t column) const {
    std::int32_t value;
    // The offset depends on the text capacities before it and need not be a multiple of four,
    // hence memcpy instead of a cast pointer.
    std::memcpy(&value, buffer_.data() + offsets_[column], sizeof value);
    return value;
}

// With capacity 5, a reported length of 4 fits and 5 was cut. The limit is cast to the signed type
// so that the negative SQL_NULL_DATA does not compare as a huge length; SQL_NO_TOTAL is negative
// too and needs its own test.
bool RowRecord::was_cut(std::size_t column) const {
    const Column& c = columns_[column];
    if (c.integer) return false;
    return indicators_[column] == SQL_NO_TOTAL ||
           indicators_[column] > static_cast<SQLLEN>(c.capacity) - 1;
}

void RowRecord::clear() {
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    std::fill(indicators_.begin(), indicators_.end(), 0);
}

// Binds the record's own buffers for a one-row fetch. The driver keeps these addresses, so the
// record must stay in place until the columns are unbound. ODBC numbers columns from 1.
SQLRETURN RowRecord::bind(Session& session, SQLHSTMT stmt) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        auto number = static_cast<SQLUSMALLINT>(i + 1);
        char* field = buffer_.data() + offsets_[i];
        SQLRETURN rc =
            c.integer ? session.api().BindCol(stmt, number, SQL_C_SLONG, field, 0, &indicators_[i])
                      : session.api().BindCol(stmt, number, SQL_C_CHAR, field,
                                              static_cast<SQLLEN>(c.capacity), &indicators_[i]);
        if (rc == SQL_ERROR) return rc;
    }
    return SQL_SUCCESS;
}

// Shortens the texts in place but leaves the indicators alone, so reported_length() still gives
// the length before trimming.
void RowRecord::trim() {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].trimmed && !columns_[i].integer) TrimRight(buffer_.data() + offsets_[i]);
    }
}

// Derives the row count from the byte budget. With an 8-byte SQLLEN and a 2-byte status, one text
// column of capacity 4000 costs 4010 bytes a row, and 1048576 / 4010 gives 261 rows; narrow rows
// stop at kMaxRows.
Rowset::Rowset(std::span<const Column> columns) : columns_(columns) {
    std::size_t row_bytes = sizeof(SQLUSMALLINT);
    for (const Column& c : columns) {
        widths_.push_back(c.integer ? sizeof(std::int32_t) : std::max(c.capacity, kWideField));
        row_bytes += widths_.back() + sizeof(SQLLEN);
    }
    // At least one row is kept even when a single row is larger than the budget.
    rows_ = std::clamp<std::size_t>(kMaxBytes / row_bytes, 1, kMaxRows);
    std::size_t total = 0;
    for (std::size_t width : widths_) {
        offsets_.push_back(total);
        // Each column owns a block of rows_ fields, so the value of row r lies at the column's
        // offset plus r times its width.
        total += width * rows_;
    }
    buffer_.reset(new char[std::max<std::size_t>(total, 1)]);
    indicators_.assign(columns.size() * rows_, 0);
    status.assign(rows_, SQL_ROW_NOROW);
}

SQLRETURN Rowset::bind(Session& session, SQLHSTMT stmt) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        auto number = static_cast<SQLUSMALLINT>(i + 1);
        char* field = buffer_.get() + offsets_[i];
        SQLLEN* indicators = indicators_.data() + i * rows_;
        SQLRETURN rc = c.integer
                           ? session.api().BindCol(stmt, number, SQL_C_SLONG, field, 0, indicators)
                           : session.api().BindCol(stmt, number, SQL_C_CHAR, field,
                                                   static_cast<SQLLEN>(widths_[i]), indicators);
        if (rc == SQL_ERROR) return rc;
    }
    return SQL_SUCCESS;
}

// Needs an index below rows(), and a row built from the same columns and already cleared, since
// NULL fields are not written here.
void Rowset::copy_to(std::size_t index, RowRecord& row) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const SQLLEN indicator = indicators_[i * rows_ + index];
        row.indicators_[i] = indicator;
        if (indicator == SQL_NULL_DATA) continue;  // the field stays as cleared
        const char* value = buffer_.get() + offsets_[i] + index * widths_[i];
        char* field = row.buffer_.data() + row.offsets_[i];
        if (c.integer) {
            std::memcpy(field, value, sizeof(std::int32_t));
            continue;
        }
        // The search for the end stays within this row's field. "Example" in a column of capacity
        // 5 is handed out as "Exam" while its indicator stays 7, so was_cut() reports it. A text
        // column needs a capacity of at least 1 for this subtraction.
        const std::size_t length = std::min(strnlen(value, widths_[i]), c.capacity - 1);
        std::memcpy(field, value, length);
        field[length] = '\0';
    }
}

// The declaration is held by reference and must outlive the cursor.
Cursor::Cursor(Session& session, const CursorDecl& decl)
    : session_(session), decl_(decl), row_(decl.columns), rowset_(decl.columns) {}

Cursor::~Cursor() {
    release(true);
}

void Cursor::release(bool reusable) {
    if (stmt_ == nullptr) return;
    OdbcApi& api = session_.api();
    // A statement of another connection (after a reconnect) is not kept.
    const bool keep = reusable && !failed_ && decl_.prepared && session_.connected() &&
                      session_.connection() == prepared_connection_ &&
                      api.FreeStmt(stmt_, SQL_CLOSE) != SQL_ERROR;
    if (keep) {
        // Ready for the next values; nothing keeps pointing at this cursor's buffers.
        api.FreeStmt(stmt_, SQL_UNBIND);
        api.FreeStmt(stmt_, SQL_RESET_PARAMS);
        session_.keep_prepared(dialect_text(decl_.query, session_.dialect()), prepared_schema_,
                               stmt_);
    } else {
        api.FreeHandle(SQL_HANDLE_STMT, stmt_);
    }
    stmt_ = nullptr;
    bound_ = false;
    failed_ = false;
    free_parameter_table();
}

void Cursor::free_parameter_table() {
    if (!uses_parameter_table_) return;
    session_.parameter_table().give_back();
    uses_parameter_table_ = false;
}

// Binds the values and executes the text of the open statement: directly, or on the
// embedded backend for the outermost cursor with values, through the parameter table.
SQLRETURN Cursor::execute() {
    OdbcApi& api = session_.api();
    param_indicators_.assign(params_.size(), 0);
    ParameterTable& table = session_.parameter_table();
    if (!table.takes(decl_, session_.dialect(), params_.size())) {
        SQLRETURN rc = bind_params(api, stmt_, params_, param_indicators_);
        if (rc == SQL_ERROR) return rc;
        return decl_.prepared ? api.Execute(stmt_) : api.ExecDirect(stmt_, statement_);
    }
    SQLRETURN rc = table.fill(api, stmt_, params_, param_indicators_, statement_);
    if (rc == SQL_ERROR) return rc;
    uses_parameter_table_ = true;
    return api.ExecDirect(stmt_, statement_);
}

SQLRETURN Cursor::obtain_statement(std::string_view schema) {
    OdbcApi& api = session_.api();
    if (decl_.prepared) {
        const std::string_view source = dialect_text(decl_.query, session_.dialect());
        prepared_schema_.assign(prepared_schema(source, schema));
        prepared_connection_ = session_.connection();
        stmt_ = session_.take_prepared(source, prepared_schema_);
        if (stmt_ != nullptr) return SQL_SUCCESS;
    }
    if (api.AllocHandle(SQL_HANDLE_STMT, session_.connection(), &stmt_) == SQL_ERROR) {
        stmt_ = nullptr;
        return SQL_ERROR;
    }
    // The cursor's kind is set before the text is prepared, which some drivers need.
    const bool whole = reads_whole(decl_, session_.dialect());
    api.SetStmtAttr(stmt_, SQL_ATTR_CURSOR_SCROLLABLE,
                    int_attr(whole ? SQL_SCROLLABLE : SQL_NONSCROLLABLE), SQL_IS_INTEGER);
    api.SetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, int_attr(SQL_CONCUR_LOCK), SQL_IS_INTEGER);
    return decl_.prepared ? api.Prepare(stmt_, statement_) : SQL_SUCCESS;
}

DbStatus Cursor::open(std::string_view schema, std::span<const Param> params) {
    release(true);
    failed_ = false;
    if (!prepare_text(session_, decl_.query, schema, statement_)) return {-1, {}};
    SQLRETURN rc = obtain_statement(schema);
    if (stmt_ == nullptr) return {-1, session_.connection_failure(rc)};
    if (rc != SQL_ERROR) {
        ask_for_rowsets();
        params_.assign(params.begin(), params.end());
        rc = execute();
    }
    if (rc == SQL_ERROR) {
        DbStatus failed{-1,
                        read_failure(session_.api(), SQL_HANDLE_STMT, stmt_, DbStep::Execute, rc)};
        release();
        return failed;
    }
    if (decl_.variant == Variant::Plain) return {};
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return {};
    return {rc, {}};
}

// Rowsets of column-wise arrays, with the status of each row and the count of rows each
// fetch brought. A driver that refuses one of these attributes fetches one row per call.
void Cursor::ask_for_rowsets() {
    OdbcApi& api = session_.api();
    next_ = usable_ = 0;
    after_ = SQL_SUCCESS;
    one_row_ = false;
    const SQLRETURN results[] = {
        api.SetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, int_attr(SQL_BIND_BY_COLUMN),
                        SQL_IS_UINTEGER),
        api.SetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, int_attr(rowset_.rows()), SQL_IS_UINTEGER),
        api.SetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, rowset_.status.data(), SQL_IS_POINTER),
        api.SetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &rowset_.fetched, SQL_IS_POINTER),
    };
    for (SQLRETURN rc : results) one_row_ = one_row_ || rc == SQL_ERROR;
    if (one_row_) api.SetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, int_attr(1), SQL_IS_UINTEGER);
}

namespace {

// The records of a row in error, read once: the failure, with the native code of its first
// record that is more than a warning (SQLSTATE class 01, as a cut text, 01004); false when
// every record is a warning.
bool row_error(OdbcApi& api, SQLHSTMT stmt, SQLRETURN rc, DbFailure& out) {
    DbFailure failure = read_failure(api, SQL_HANDLE_STMT, stmt, DbStep::Fetch, rc);
    for (const DiagnosticEntry& record : failure.records) {
        if (record.state.starts_with("01")) continue;
        failure.native = record.native;
        out = std::move(failure);
        return true;
    }
    return false;
}

bool row_delivered(SQLUSMALLINT status) {
    return status == SQL_ROW_SUCCESS || status == SQL_ROW_SUCCESS_WITH_INFO ||
           status == SQL_ROW_UPDATED || status == SQL_ROW_ADDED;
}

}  // namespace

SQLRETURN Cursor::fetch_rowset() {
    OdbcApi& api = session_.api();
    std::fill(rowset_.status.begin(), rowset_.status.end(), SQL_ROW_NOROW);
    rowset_.fetched = 0;
    SQLRETURN rc = api.Fetch(stmt_);
    const bool fetched = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    if (one_row_ && fetched) {
        rowset_.fetched = 1;
        rowset_.status[0] = rc == SQL_SUCCESS ? SQL_ROW_SUCCESS : SQL_ROW_SUCCESS_WITH_INFO;
    }
    const std::size_t count = std::min<std::size_t>(rowset_.fetched, rowset_.rows());
    next_ = 0;
    usable_ = 0;
    // The rows up to the first one in error. Some drivers mark a row in error for a text
    // they cut, and every later row of the rowset with it, while their values are right:
    // a row in error counts only when the fetch left a record beyond warnings.
    bool real_error = false;
    bool errors_read = false;
    // After a failed call, only the rows it marks as delivered count.
    while (usable_ < count) {
        const SQLUSMALLINT status = rowset_.status[usable_];
        if (!fetched) {
            if (!row_delivered(status)) break;
        } else if (status == SQL_ROW_ERROR) {
            if (!errors_read) {
                real_error = row_error(api, stmt_, rc, pending_);
                errors_read = true;
            }
            if (real_error) break;
        }
        ++usable_;
    }
    if (fetched) {
        after_ = real_error ? SQL_ERROR : count == 0 ? SQL_NO_DATA : SQL_SUCCESS;
    } else {
        after_ = rc;
    }
    // The records are those of this call, whenever the error is handed on.
    if (rc == SQL_ERROR) pending_ = read_failure(api, SQL_HANDLE_STMT, stmt_, DbStep::Fetch, rc);
    return rc;
}

DbStatus Cursor::deliver_end() {
    const SQLRETURN rc = after_;
    // A statement whose fetch failed is not kept for another open.
    failed_ = rc != SQL_NO_DATA;
    if (rc == SQL_NO_DATA) return {SQL_NO_DATA, {}};
    // The failure's records, whichever variant: they are its report's next line.
    DbFailure failure = rc == SQL_ERROR ? std::move(pending_) : DbFailure{};
    pending_ = {};
    if (decl_.variant == Variant::Plain) return {-1, std::move(failure)};
    if (rc == SQL_ERROR) {
        release();
        return {-1, std::move(failure)};
    }
    return {rc, {}};
}

DbStatus Cursor::fetch() {
    row_.clear();
    if (stmt_ == nullptr) return {-1, {}};
    if (next_ == usable_ && after_ == SQL_SUCCESS) {
        // The buffers never move while the cursor lives, so one binding serves every fetch.
        // A column that cannot be bound is a row that cannot be read: a failed fetch.
        if (!bound_ && rowset_.bind(session_, stmt_) == SQL_ERROR) {
            next_ = usable_ = 0;
            after_ = SQL_ERROR;
            pending_ =
                read_failure(session_.api(), SQL_HANDLE_STMT, stmt_, DbStep::Fetch, SQL_ERROR);
        } else {
            bound_ = true;
            fetch_rowset();
        }
    }
    if (next_ < usable_) {
        rowset_.copy_to(next_++, row_);
        if (decl_.variant == Variant::Diagnostic) row_.trim();
        return {};
    }
    return deliver_end();
}

int Cursor::close() {
    if (stmt_ == nullptr) return 0;
    if (decl_.prepared) {
        release(true);
        return 0;
    }
    SQLRETURN rc = session_.api().FreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = nullptr;
    bound_ = false;
    free_parameter_table();
    return decl_.variant == Variant::Diagnostic ? rc : 0;
}

namespace {

// The lookup's statement, prepared on its first use in the schema and kept in the session
// for the next ones; nullptr (with `failure` set) when none could be had.
SQLHSTMT prepared_lookup(Session& session, const LookupDecl& decl, std::string_view schema,
                         LookupOutcome& failure) {
    const std::string_view source = dialect_text(decl.query, session.dialect());
    if (SQLHSTMT kept = session.find_prepared(source, prepared_schema(source, schema))) {
        return kept;
    }
    std::string text;
    if (!render_query(source, schema, text)) {
        log_invalid_schema(session, schema);
        failure = {LookupOutcome::AllocFailed, -1};
        return nullptr;
    }
    OdbcApi& api = session.api();
    SQLHSTMT stmt = nullptr;
    if (api.AllocHandle(SQL_HANDLE_STMT, session.connection(), &stmt) == SQL_ERROR) {
        failure = {LookupOutcome::AllocFailed, SQL_ERROR, session.connection_failure(SQL_ERROR)};
        return nullptr;
    }
    if (const SQLRETURN rc = api.Prepare(stmt, text); rc == SQL_ERROR) {
        failure = {LookupOutcome::ExecFailed, rc,
                   read_failure(api, SQL_HANDLE_STMT, stmt, DbStep::Execute, rc)};
        api.FreeHandle(SQL_HANDLE_STMT, stmt);
        return nullptr;
    }
    session.keep_prepared(source, prepared_schema(source, schema), stmt);
    return stmt;
}

constexpr std::size_t kInlineParams = 8;

}  // namespace

LookupOutcome run_lookup(Session& session, const LookupDecl& decl, std::string_view schema,
                         std::span<const Param> params, RowRecord& row) {
    LookupOutcome outcome{LookupOutcome::Row, SQL_SUCCESS};
    SQLHSTMT stmt = prepared_lookup(session, decl, schema, outcome);
    if (stmt == nullptr) return outcome;
    OdbcApi& api = session.api();

    std::array<SQLLEN, kInlineParams> inline_indicators{};
    std::vector<SQLLEN> more_indicators;
    std::span<SQLLEN> indicators(inline_indicators.data(), params.size());
    if (params.size() > kInlineParams) {
        more_indicators.resize(params.size());
        indicators = more_indicators;
    }
    SQLRETURN rc = bind_params(api, stmt, params, indicators);
    if (rc != SQL_ERROR) rc = api.Execute(stmt);
    if (rc == SQL_ERROR) {
        DbFailure failure = read_failure(api, SQL_HANDLE_STMT, stmt, DbStep::Execute, rc);
        session.discard_prepared(dialect_text(decl.query, session.dialect()));
        return {LookupOutcome::ExecFailed, rc, std::move(failure)};
    }
    row.clear();
    rc = row.bind(session, stmt);
    if (rc != SQL_ERROR) rc = api.Fetch(stmt);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        row.trim();
        outcome = {LookupOutcome::Row, rc};
    } else if (rc == SQL_NO_DATA) {
        outcome = {LookupOutcome::NoData, rc};
    } else if (rc == SQL_ERROR) {
        DbFailure failure = read_failure(api, SQL_HANDLE_STMT, stmt, DbStep::Fetch, rc);
        session.discard_prepared(dialect_text(decl.query, session.dialect()));
        return {LookupOutcome::FetchFailed, rc, std::move(failure)};
    } else {
        outcome = {LookupOutcome::Other, rc};
    }
    // Ready for the next values; nothing keeps pointing at this call's buffers.
    api.FreeStmt(stmt, SQL_CLOSE);
    api.FreeStmt(stmt, SQL_UNBIND);
    api.FreeStmt(stmt, SQL_RESET_PARAMS);
    return outcome;
}

DbStatus lookup_result(const LookupDecl& decl, LookupOutcome outcome) {
    const auto failed = [&](FailureCode code) {
        if (code == FailureCode::Driver) return static_cast<int>(outcome.rc);
        return outcome.failure.native != 0 ? static_cast<int>(outcome.failure.native) : -1;
    };
    int code = outcome.rc;
    switch (outcome.step) {
        case LookupOutcome::AllocFailed:
            code = -1;
            break;
        case LookupOutcome::ExecFailed:
            code = failed(decl.failures.execution);
            break;
        case LookupOutcome::Row:
            code = 0;
            break;
        case LookupOutcome::NoData:
            code = SQL_NO_DATA;
            break;
        case LookupOutcome::FetchFailed:
            code = failed(decl.failures.fetch);
            break;
        case LookupOutcome::Other:
            break;
    }
    return {code, std::move(outcome.failure)};
}

}  // namespace zeklor
