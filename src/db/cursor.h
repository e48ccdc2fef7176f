// The one cursor engine. A cursor is declared by its query texts (one per dialect), its
// columns with their capacities and trimming, and its variant; the engine does the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"
#include "platform/odbc.h"

namespace zeklor {

// Every query exists in both dialects, side by side where it is used. "%s" stands for the
// schema the read is made for; values are "?" markers bound as parameters.
struct QueryText {
    std::string_view sql_server;
    std::string_view sqlite;
};

struct Column {
    std::size_t capacity;  // a text field of capacity N holds at most N - 1 characters
    bool trimmed = false;  // trailing blanks and tabs removed (diagnostic variant, lookups)
    bool integer = false;  // bound as a 32-bit integer instead of text
};

// Either way a failed call's records come with the failed open or fetch.
enum class Variant {
    Plain,       // errors give -1, nothing trimmed
    Diagnostic,  // errors release the statement; other execution results are handed on
};

struct CursorDecl {
    QueryText query;
    std::span<const Column> columns;
    Variant variant = Variant::Plain;
    int parameters = 0;  // markers in each dialect's text
    // A short list that other cursors are opened inside (the tenants): the embedded
    // backend reads it whole when it is opened, which leaves the streaming of rows to the
    // cursor nested in it.
    bool read_whole = false;
    // Its values are bound to its own statement also where it is the outermost cursor: a
    // statement of few rows (a block's), which the embedded backend may read whole when it
    // is executed, rather than through the parameter table, whose thousand reads of a block's
    // keys cost the engine more than the block.
    bool values_bound = false;
    // Opened again and again with new values in one job (the reads of each class, control
    // area and badge of its own): its statement is prepared on the first open in a schema
    // (any schema for a text that names none) and kept by the session while the cursor is
    // closed, executed again at the next open, and released at the end of the export or job
    // (PreparedScope) or after a failure. Its values are bound to its own statement. Block
    // statements are not: each runs once per block, and a kept one holds the embedded
    // driver's copy of its last block.
    bool prepared = false;
};

// What a failed execution or fetch of a lookup gives: the driver's result (-1), or the
// native code of the failure (DbFailure::native), -1 when that is 0 (a failure never reads
// as found).
enum class FailureCode { Driver, Native };
struct LookupFailures {
    FailureCode execution = FailureCode::Driver;
    FailureCode fetch = FailureCode::Native;
};

struct LookupDecl {
    QueryText query;
    std::span<const Column> columns;
    int parameters = 0;
    LookupFailures failures = {};
};

// A bound value: text, a 32-bit integer, or a NULL text (which equals nothing).
struct Param {
    static Param text(std::string_view value) { return Param{std::string(value), 0, false}; }
    static Param integer(std::int32_t value) { return Param{{}, value, true}; }
    static Param null_text() { return Param{{}, 0, false, true}; }
    std::string text_value;
    std::int32_t int_value = 0;
    bool is_integer = false;
    bool is_null = false;
};

// Outcome of a single-row lookup; each lookup turns it into its own result code.
struct LookupOutcome {
    enum Step { AllocFailed, ExecFailed, Row, NoData, FetchFailed, Other };
    Step step;
    SQLRETURN rc;
    DbFailure failure = {};  // of a failed step
};

// The fields of one row: NUL-terminated text fields of fixed capacity (or integers),
// zero-filled before every fetch, so a NULL column reads as empty.
class RowRecord {
  public:
    explicit RowRecord(std::span<const Column> columns);
    const char* text(std::size_t column) const { return buffer_.data() + offsets_[column]; }
    std::string_view view(std::size_t column) const { return text(column); }
    std::int32_t integer(std::size_t column) const;
    // The length the driver reported for the column (SQL_NULL_DATA for NULL); more than
    // capacity - 1 means the value was cut.
    SQLLEN reported_length(std::size_t column) const { return indicators_[column]; }
    bool was_cut(std::size_t column) const;
    void clear();

  private:
    friend class Cursor;
    friend class Rowset;
    friend class BlockAnswers;
    friend LookupOutcome run_lookup(Session&, const LookupDecl&, std::string_view,
                                    std::span<const Param>, RowRecord&);
    // SQL_ERROR when a column could not be bound: the row could not be read.
    SQLRETURN bind(Session& session, SQLHSTMT stmt);
    void trim();
    std::span<const Column> columns_;
    std::vector<std::size_t> offsets_;
    std::vector<char> buffer_;
    std::vector<SQLLEN> indicators_;
};

// Renders `text` with `schema` in place of every "%s". A schema that is not a plain
// identifier of at most 20 characters (trailing blanks aside) renders nothing: false.
bool render_query(std::string_view text, std::string_view schema, std::string& out);
const std::string_view& dialect_text(const QueryText& query, Dialect dialect);

// The rows of one fetch call: column-wise arrays of many rows, each text field wide enough
// that a driver cuts none of the usual values (the engine cuts them to the field's capacity
// when it hands the row out), bounded in rows and in bytes whatever the file's size.
class Rowset {
  public:
    static constexpr std::size_t kMaxRows = 1000;
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kWideField = 256;

    explicit Rowset(std::span<const Column> columns);
    std::size_t rows() const { return rows_; }
    // SQL_ERROR when a column could not be bound.
    SQLRETURN bind(Session& session, SQLHSTMT stmt);
    // Copies row `index` into `row` as a one-row fetch into its fields would have left it:
    // NULL empty (0), text cut to capacity - 1, the driver's reported length.
    void copy_to(std::size_t index, RowRecord& row) const;

    std::vector<SQLUSMALLINT> status;
    SQLULEN fetched = 0;

  private:
    std::span<const Column> columns_;
    std::size_t rows_;
    std::vector<std::size_t> widths_;
    std::vector<std::size_t> offsets_;
    // Left uninitialised: only the rows a fetch brought are read, NULLs by their indicator.
    std::unique_ptr<char[]> buffer_;
    std::vector<SQLLEN> indicators_;  // rows_ per column
};

class Cursor {
  public:
    static constexpr std::size_t kSchemaLimit = 20;

    Cursor(Session& session, const CursorDecl& decl);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // 0 opened, -1 failed (with the failing call's failure); the diagnostic variant hands on
    // other execution results.
    DbStatus open(std::string_view schema = {}, std::span<const Param> params = {});
    // 0 a row in row(), 100 no more rows, -1 error with its failure (diagnostic: other
    // results unchanged). The rows come from the driver a rowset at a time and are handed out
    // one by one; an error after some rows is handed out after them, as it would come with
    // one-row fetches, with the records read when the driver gave it.
    DbStatus fetch();
    // Plain: 0. Diagnostic: the result of the release (0 when nothing was open).
    int close();

    bool is_open() const { return stmt_ != nullptr; }
    const RowRecord& row() const { return row_; }
    // The last text sent to the database and its bound values.
    const std::string& statement_text() const { return statement_; }

  private:
    // Ends the open statement: a prepared one is kept again by the session for the next
    // open when `reusable` (not after a failure), any other is released.
    void release(bool reusable = false);
    void free_parameter_table();
    // The statement for the rendered text in `stmt_`: a prepared one taken from the session
    // or newly prepared, or a new one. SQL_ERROR with no statement when none could be
    // allocated; a failed preparation's result with the statement, as a failed execution.
    SQLRETURN obtain_statement(std::string_view schema);
    SQLRETURN execute();
    void ask_for_rowsets();
    // Fetches the next rowset: the result of the fetch call, with `pending_` set to where
    // the rows it brought end and what comes after them.
    SQLRETURN fetch_rowset();
    DbStatus deliver_end();
    Session& session_;
    const CursorDecl& decl_;
    RowRecord row_;
    Rowset rowset_;
    SQLHSTMT stmt_ = nullptr;
    bool bound_ = false;
    bool failed_ = false;            // a fetch failed: the statement is not kept
    bool one_row_ = false;           // the driver took no rowset attributes: one row per fetch
    std::size_t next_ = 0;           // the next row of the rowset to hand out
    std::size_t usable_ = 0;         // the rows of the rowset before its first real error
    SQLRETURN after_ = SQL_SUCCESS;  // what follows the usable rows: SQL_SUCCESS for the
                                     // next fetch call, or the result to hand on
    DbFailure pending_;              // the failure of that result, read at once
    bool uses_parameter_table_ = false;
    std::string prepared_schema_;            // the schema the prepared statement was made for
    SQLHDBC prepared_connection_ = nullptr;  // and its connection
    std::string statement_;
    std::vector<Param> params_;
    std::vector<SQLLEN> param_indicators_;
};

// Executes the lookup with `params`, fetches once into `row` and trims the columns marked
// trimmed. Its statement (no attributes) is prepared on first use in a schema and kept in
// the session for the next calls, until the export ends (Session::release_prepared); after
// an execution or fetch error, whose failure comes with the outcome, it is released.
LookupOutcome run_lookup(Session& session, const LookupDecl& decl, std::string_view schema,
                         std::span<const Param> params, RowRecord& row);

// The result of a lookup: 0 a row, 100 none, -1 when no statement could be had; a failed
// execution or fetch as the declaration's failures say; any other fetch result as the
// driver gave it. The outcome's failure comes with it.
DbStatus lookup_result(const LookupDecl& decl, LookupOutcome outcome);

}  // namespace zeklor
