// Preloaded (LD_PRELOAD) into the test programs and into the built tool when their SQL Server
// texts run on the workspace's T-SQL engine instead of a SQL Server. It stands between the
// program and the driver manager and makes up for the engine's documented differences, so
// that what the program sees is what a SQL Server driver gives it. The tool itself learns
// nothing of the engine; on a real SQL Server this library is not loaded.
//
// What it changes, and why (see also docs/dialects.md, "The T-SQL engine of the tests"):
//
// 1. Concurrency. The engine accepts only read-only cursors: a statement with
//    SQL_ATTR_CONCURRENCY = SQL_CONCUR_LOCK (or ROWVER, VALUES) fails at execution. The
//    requested value is kept (SQLGetStmtAttr reports it) and the driver is given
//    SQL_CONCUR_READ_ONLY. The tool only reads, so nothing it does depends on the locks.
//    Scrollable cursors (SQL_ATTR_CURSOR_SCROLLABLE, _CURSOR_TYPE, _CURSOR_SENSITIVITY) fail
//    through the engine's driver as well; they are kept here and never reach it.
// 2. One active result per connection. The engine has no second active result on a
//    connection (a second statement fails with 24000 while the first has unfetched rows);
//    a SQL Server serves the tool's nested cursors through server cursors. So every result
//    is read whole when its statement is executed (SQLExecDirect, SQLExecute): each value as
//    text with SQLGetData, the column descriptions and the row count are kept, and the
//    driver's cursor is closed before the call returns. SQLFetch and SQLFetchScroll then
//    serve the kept rows into whatever the program bound with SQLBindCol: one row, or a
//    rowset of SQL_ATTR_ROW_ARRAY_SIZE rows bound column-wise (SQL_BIND_BY_COLUMN) or
//    row-wise, with SQL_ATTR_ROW_BIND_OFFSET_PTR, SQL_ATTR_ROW_STATUS_PTR and
//    SQL_ATTR_ROWS_FETCHED_PTR, as a driver does: text cut to the buffer gives
//    SQL_SUCCESS_WITH_INFO, SQLSTATE 01004 and the full length in the indicator; NULL gives
//    SQL_NULL_DATA; numbers convert with 22003 / 22018 / 01S07 as a driver's would. The
//    rowset attributes and the bindings stay here; the driver sees neither. SQLGetData,
//    SQLNumResultCols, SQLDescribeCol and SQLRowCount answer from the kept result too.
//    An error the driver gave while the rows were read comes when the program fetches the
//    row where it happened. Until the program closes the cursor (SQLFreeStmt SQL_CLOSE,
//    SQLCloseCursor, SQLMoreResults) a new execution or preparation on the statement gives
//    24000, as the driver manager does; only the first result of a batch is kept.
// 3. str(). The engine's str(x, w, d) returns its text followed by a NUL byte, and the
//    engine's TDS output ends a text at its first NUL: replace(str(8, 2, 0), ' ', '0') +
//    replace(str(0, 2, 0), ' ', '0') comes back as "08" (SQL Server: "0800"), 'a' +
//    str(8, 2, 0) + 'b' as "a 8". Every call str(...) in a text sent (SQLExecDirect,
//    SQLPrepare) is sent as nullif(concat(str(...), ''), ''): concat() drops the NUL, nullif()
//    keeps a NULL argument NULL (str() never gives an empty text). Quoted texts, quoted and
//    bracketed names and comments are left alone (tsql_text.h). The tool's texts stay as they
//    are; only what reaches the engine changes.
//
// Diagnostics this library makes (01004, 22003, 24000, ...) are read with SQLGetDiagRec,
// as the tool's dbGetDiag does; the driver's are passed on. The programs are single-threaded
// (as the tool is), so the state below needs no lock.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tsql_text.h"

namespace {

template <typename Function>
Function* next_function(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "tsql adapter: no next %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(symbol);
}

#define ZEKLOR_NEXT(name) next_function<decltype(::name)>(#name)

struct Diagnostic {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

struct Binding {
    SQLSMALLINT c_type;
    SQLPOINTER value;
    SQLLEN buffer_length;
    SQLLEN* indicator;
};

struct ColumnInfo {
    std::string name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
};

using Value = std::optional<std::string>;

// A result read whole at execution.
struct Result {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;
    std::vector<Diagnostic> failure;  // the driver's error after the last row read, if any
    SQLLEN row_count = -1;
    long first = -1;     // first row of the current rowset; -1 before the first
    long in_rowset = 0;  // rows in the current rowset
    bool after_end = false;
    std::vector<long> got;  // SQLGetData: characters of each column handed out, -1 all
};

struct Statement {
    SQLHDBC dbc = nullptr;
    std::map<SQLUSMALLINT, Binding> bindings;
    SQLULEN array_size = 1;
    SQLULEN bind_type = SQL_BIND_BY_COLUMN;
    SQLUSMALLINT* status = nullptr;
    SQLULEN* fetched = nullptr;
    SQLLEN* bind_offset = nullptr;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLULEN scrollable = SQL_NONSCROLLABLE;
    SQLULEN cursor_type = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN sensitivity = SQL_UNSPECIFIED;
    std::optional<Result> result;
};

struct State {
    std::map<SQLHANDLE, Statement> statements;
    // Handles whose last call was answered here; their diagnostics are these.
    std::map<SQLHANDLE, std::vector<Diagnostic>> diagnostics;
};

State& state() {
    static State s;
    return s;
}

Statement* statement(SQLHSTMT stmt) {
    auto it = state().statements.find(stmt);
    return it == state().statements.end() ? nullptr : &it->second;
}

constexpr const char* kPrefix = "[zeklor test][T-SQL adapter]";

// The driver answers the next call on `handle`: its diagnostics are the driver's.
void to_driver(SQLHANDLE handle) {
    state().diagnostics.erase(handle);
}

void answer(SQLHANDLE handle, std::vector<Diagnostic> diagnostics) {
    if (diagnostics.empty()) {
        // An empty list still answers: the driver's records of an earlier call are gone.
        state().diagnostics[handle].clear();
    } else {
        state().diagnostics[handle] = std::move(diagnostics);
    }
}

Diagnostic diagnostic(const char* sql_state, const std::string& text) {
    return Diagnostic{sql_state, 0, std::string(kPrefix) + text};
}

SQLRETURN fail(SQLHANDLE handle, const char* sql_state, const std::string& text) {
    answer(handle, {diagnostic(sql_state, text)});
    return SQL_ERROR;
}

// The driver's diagnostic records of `handle`, copied before further calls replace them.
std::vector<Diagnostic> driver_diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    static auto real = ZEKLOR_NEXT(SQLGetDiagRec);
    std::vector<Diagnostic> out;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR sql_state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            real(type, handle, record, sql_state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        out.push_back(
            {reinterpret_cast<char*>(sql_state), native, reinterpret_cast<char*>(message)});
    }
    return out;
}

// Column `number` of the current row as text, or nullopt for NULL; false on a driver error.
bool read_value(SQLHSTMT stmt, SQLUSMALLINT number, Value& value) {
    static auto real = ZEKLOR_NEXT(SQLGetData);
    std::string text;
    char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = real(stmt, number, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) return false;
        if (indicator == SQL_NULL_DATA) {
            value.reset();
            return true;
        }
        bool more = rc == SQL_SUCCESS_WITH_INFO &&
                    (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
        std::size_t chunk = more ? sizeof buffer - 1 : static_cast<std::size_t>(indicator);
        text.append(buffer, std::min(chunk, sizeof buffer - 1));
        if (!more) break;
    }
    value = std::move(text);
    return true;
}

// Reads the result of the statement just executed whole and closes the driver's cursor.
void read_whole(SQLHSTMT stmt, Statement& st) {
    static auto num_cols = ZEKLOR_NEXT(SQLNumResultCols);
    static auto describe = ZEKLOR_NEXT(SQLDescribeCol);
    static auto row_count = ZEKLOR_NEXT(SQLRowCount);
    static auto fetch = ZEKLOR_NEXT(SQLFetch);
    static auto free_stmt = ZEKLOR_NEXT(SQLFreeStmt);
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(num_cols(stmt, &count)) || count <= 0) return;
    Result r;
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        ColumnInfo info;
        SQLCHAR name[256] = {};
        SQLSMALLINT name_length = 0;
        describe(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &name_length, &info.type,
                 &info.size, &info.digits, &info.nullable);
        info.name = reinterpret_cast<char*>(name);
        r.columns.push_back(std::move(info));
    }
    row_count(stmt, &r.row_count);
    for (;;) {
        SQLRETURN rc = fetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            r.failure = driver_diagnostics(SQL_HANDLE_STMT, stmt);
            if (r.failure.empty()) r.failure.push_back(diagnostic("HY000", "Fetch failed"));
            break;
        }
        std::vector<Value> row(r.columns.size());
        bool read = true;
        for (std::size_t c = 0; c < row.size() && read; ++c) {
            read = read_value(stmt, static_cast<SQLUSMALLINT>(c + 1), row[c]);
        }
        if (!read) {
            r.failure = driver_diagnostics(SQL_HANDLE_STMT, stmt);
            if (r.failure.empty()) r.failure.push_back(diagnostic("HY000", "SQLGetData failed"));
            break;
        }
        r.rows.push_back(std::move(row));
    }
    free_stmt(stmt, SQL_CLOSE);
    r.got.assign(r.columns.size(), 0);
    st.result = std::move(r);
}

bool fixed_size(SQLSMALLINT c_type, std::size_t& size) {
    switch (c_type) {
        case SQL_C_SLONG:
        case SQL_C_LONG:
        case SQL_C_ULONG:
        case SQL_C_FLOAT:
            size = 4;
            return true;
        case SQL_C_SSHORT:
        case SQL_C_SHORT:
        case SQL_C_USHORT:
            size = 2;
            return true;
        case SQL_C_SBIGINT:
        case SQL_C_UBIGINT:
        case SQL_C_DOUBLE:
            size = 8;
            return true;
        case SQL_C_STINYINT:
        case SQL_C_TINYINT:
        case SQL_C_UTINYINT:
        case SQL_C_BIT:
            size = 1;
            return true;
        default:
            return false;
    }
}

bool supported(SQLSMALLINT c_type) {
    std::size_t size;
    return c_type == SQL_C_CHAR || c_type == SQL_C_DEFAULT || fixed_size(c_type, size);
}

template <typename T>
void store(void* target, T value) {
    std::memcpy(target, &value, sizeof value);
}

// `text` as a number of C type `c_type` into `target`: 0 done, 1 done with the fraction cut
// (01S07), or the SQLSTATE of the failure.
const char* convert_number(const std::string& text, SQLSMALLINT c_type, void* target,
                           bool& fraction_cut) {
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    errno = 0;
    double number = std::strtod(begin, &end);
    while (end != nullptr && *end == ' ') ++end;
    if (end == begin || *end != '\0' || errno == ERANGE) return "22018";
    if (c_type == SQL_C_DOUBLE) {
        store(target, number);
        return nullptr;
    }
    if (c_type == SQL_C_FLOAT) {
        store(target, static_cast<float>(number));
        return nullptr;
    }
    double whole = std::trunc(number);
    fraction_cut = whole != number;
    auto in = [&](double lo, double hi) { return whole >= lo && whole <= hi; };
    // Integers beyond 2^53 are read exactly, not through the double.
    long long exact = std::strtoll(begin, nullptr, 10);
    bool integral = !fraction_cut && std::strpbrk(begin, ".eE") == nullptr;
    switch (c_type) {
        case SQL_C_SLONG:
        case SQL_C_LONG:
            if (!in(INT32_MIN, INT32_MAX)) return "22003";
            store(target, static_cast<std::int32_t>(whole));
            return nullptr;
        case SQL_C_ULONG:
            if (!in(0, UINT32_MAX)) return "22003";
            store(target, static_cast<std::uint32_t>(whole));
            return nullptr;
        case SQL_C_SSHORT:
        case SQL_C_SHORT:
            if (!in(INT16_MIN, INT16_MAX)) return "22003";
            store(target, static_cast<std::int16_t>(whole));
            return nullptr;
        case SQL_C_USHORT:
            if (!in(0, UINT16_MAX)) return "22003";
            store(target, static_cast<std::uint16_t>(whole));
            return nullptr;
        case SQL_C_STINYINT:
        case SQL_C_TINYINT:
            if (!in(INT8_MIN, INT8_MAX)) return "22003";
            store(target, static_cast<std::int8_t>(whole));
            return nullptr;
        case SQL_C_UTINYINT:
        case SQL_C_BIT:
            if (!in(0, c_type == SQL_C_BIT ? 1 : UINT8_MAX)) return "22003";
            store(target, static_cast<std::uint8_t>(whole));
            return nullptr;
        case SQL_C_SBIGINT:
            if (!in(-9.3e18, 9.3e18)) return "22003";
            store(target, integral ? exact : static_cast<long long>(whole));
            return nullptr;
        case SQL_C_UBIGINT:
            if (!in(0, 1.8e19)) return "22003";
            store(target, integral
                              ? static_cast<unsigned long long>(std::strtoull(begin, nullptr, 10))
                              : static_cast<unsigned long long>(whole));
            return nullptr;
        default:
            return "HY003";
    }
}

enum class Put { Done, Info, Error };

// Writes `value` into element `row` of `binding` as the driver would, adding what it reports.
Put put(const Statement& st, const Binding& b, std::size_t row, const Value& value,
        std::vector<Diagnostic>& diags) {
    std::size_t size = 0;
    bool fixed = fixed_size(b.c_type, size);
    std::size_t value_stride = st.bind_type == SQL_BIND_BY_COLUMN
                                   ? (fixed ? size : static_cast<std::size_t>(b.buffer_length))
                                   : st.bind_type;
    std::size_t indicator_stride =
        st.bind_type == SQL_BIND_BY_COLUMN ? sizeof(SQLLEN) : st.bind_type;
    std::size_t offset = st.bind_offset != nullptr ? static_cast<std::size_t>(*st.bind_offset) : 0;
    char* target =
        b.value != nullptr ? static_cast<char*>(b.value) + offset + row * value_stride : nullptr;
    SQLLEN* indicator = b.indicator != nullptr
                            ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(b.indicator) +
                                                        offset + row * indicator_stride)
                            : nullptr;
    if (!value) {
        if (indicator == nullptr) {
            diags.push_back(diagnostic("22002", "Indicator variable required but not supplied"));
            return Put::Error;
        }
        *indicator = SQL_NULL_DATA;
        return Put::Done;
    }
    if (!fixed) {  // text
        SQLLEN length = static_cast<SQLLEN>(value->size());
        bool cut = false;
        if (target != nullptr) {
            std::size_t room =
                b.buffer_length > 0 ? static_cast<std::size_t>(b.buffer_length) - 1 : 0;
            cut = value->size() > room;
            if (b.buffer_length > 0) {
                std::size_t n = std::min(room, value->size());
                std::memcpy(target, value->data(), n);
                target[n] = '\0';
            }
        }
        if (indicator != nullptr) *indicator = length;
        if (!cut) return Put::Done;
        diags.push_back(diagnostic("01004", "String data, right truncated"));
        return Put::Info;
    }
    bool fraction_cut = false;
    alignas(8) unsigned char number[8];
    if (const char* failed = convert_number(*value, b.c_type, number, fraction_cut)) {
        diags.push_back(diagnostic(failed, std::string(std::strcmp(failed, "22003") == 0
                                                           ? "Numeric value out of range"
                                                           : "Invalid character value for cast "
                                                             "specification") +
                                               ": '" + *value + "'"));
        return Put::Error;
    }
    if (target != nullptr) std::memcpy(target, number, size);
    if (indicator != nullptr) *indicator = static_cast<SQLLEN>(size);
    if (!fraction_cut) return Put::Done;
    diags.push_back(diagnostic("01S07", "Fractional truncation"));
    return Put::Info;
}

SQLRETURN fetch_rowset(SQLHSTMT stmt, Statement& st, SQLSMALLINT orientation, SQLLEN offset) {
    Result& r = *st.result;
    const long total = static_cast<long>(r.rows.size());
    const long size = static_cast<long>(std::max<SQLULEN>(st.array_size, 1));
    bool forward_only =
        st.scrollable == SQL_NONSCROLLABLE && st.cursor_type == SQL_CURSOR_FORWARD_ONLY;
    if (orientation != SQL_FETCH_NEXT && forward_only) {
        return fail(stmt, "HY106", "Fetch type out of range");
    }
    long first = 0;
    const long current = r.after_end ? total : r.first;
    switch (orientation) {
        case SQL_FETCH_NEXT:
            first = current < 0 ? 0 : current + (r.after_end ? 0 : r.in_rowset);
            break;
        case SQL_FETCH_FIRST:
            first = 0;
            break;
        case SQL_FETCH_LAST:
            first = std::max(0L, total - size);
            break;
        case SQL_FETCH_PRIOR:
            first = current < 0 ? -1 : current - size;
            break;
        case SQL_FETCH_ABSOLUTE:
            first = offset > 0 ? offset - 1 : offset < 0 ? total + static_cast<long>(offset) : -1;
            break;
        case SQL_FETCH_RELATIVE:
            first = (current < 0 ? -1 : current) + static_cast<long>(offset);
            break;
        default:
            return fail(stmt, "HY106", "Fetch type out of range");
    }
    r.got.assign(r.columns.size(), 0);
    if (first < 0 || first >= total) {
        r.first = first < 0 ? -1 : total;
        r.after_end = first >= total;
        r.in_rowset = 0;
        if (st.fetched != nullptr) *st.fetched = 0;
        if (first >= total && !r.failure.empty() && orientation == SQL_FETCH_NEXT) {
            // The driver's error where it stopped reading: given once, as the driver did.
            answer(stmt, std::move(r.failure));
            r.failure.clear();
            return SQL_ERROR;
        }
        answer(stmt, {});
        return SQL_NO_DATA;
    }
    for (const auto& [number, binding] : st.bindings) {
        if (number == 0 || number > r.columns.size()) {
            return fail(stmt, "07009", "Invalid descriptor index " + std::to_string(number));
        }
    }
    const long count = std::min(size, total - first);
    std::vector<Diagnostic> diags;
    long info_rows = 0, error_rows = 0;
    for (long i = 0; i < size; ++i) {
        SQLUSMALLINT row_status = SQL_ROW_NOROW;
        if (i < count) {
            Put worst = Put::Done;
            for (const auto& [number, binding] : st.bindings) {
                Put p = put(st, binding, static_cast<std::size_t>(i),
                            r.rows[static_cast<std::size_t>(first + i)][number - 1], diags);
                worst = std::max(worst, p);
            }
            row_status = worst == Put::Done   ? SQL_ROW_SUCCESS
                         : worst == Put::Info ? SQL_ROW_SUCCESS_WITH_INFO
                                              : SQL_ROW_ERROR;
            info_rows += worst == Put::Info;
            error_rows += worst == Put::Error;
        }
        if (st.status != nullptr) st.status[i] = row_status;
    }
    if (st.fetched != nullptr) *st.fetched = static_cast<SQLULEN>(count);
    r.first = first;
    r.in_rowset = count;
    r.after_end = false;
    answer(stmt, std::move(diags));
    if (error_rows > 0) return error_rows == count ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    return info_rows > 0 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN executed(SQLHSTMT stmt, SQLRETURN rc) {
    Statement* st = statement(stmt);
    if (st == nullptr || !SQL_SUCCEEDED(rc)) return rc;
    std::vector<Diagnostic> info;
    if (rc == SQL_SUCCESS_WITH_INFO) info = driver_diagnostics(SQL_HANDLE_STMT, stmt);
    read_whole(stmt, *st);
    // The calls made here replaced the driver's records of the execution: these are kept.
    if (st->result || rc == SQL_SUCCESS_WITH_INFO) answer(stmt, std::move(info));
    return rc;
}

// A statement whose kept result is still open takes no new text, as with any driver.
bool cursor_open(SQLHSTMT stmt) {
    Statement* st = statement(stmt);
    return st != nullptr && st->result.has_value();
}

// The text as the program gave it; with ZEKLOR_TSQL_ADAPTER_LOG naming a file, it is
// appended there too, one line each (to see which texts a run sent).
std::string sent_text(SQLCHAR* text, SQLINTEGER length) {
    const char* chars = reinterpret_cast<const char*>(text);
    std::string sql = length == SQL_NTS ? std::string(chars)
                                        : std::string(chars, static_cast<std::size_t>(length));
    static const char* log = std::getenv("ZEKLOR_TSQL_ADAPTER_LOG");
    if (log != nullptr && *log != '\0') {
        if (std::FILE* f = std::fopen(log, "a")) {
            std::string line = sql;
            std::replace(line.begin(), line.end(), '\n', ' ');
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    return sql;
}

SQLULEN attr_value(SQLPOINTER value) {
    return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

void forget_connection(SQLHDBC dbc) {
    auto& statements = state().statements;
    for (auto it = statements.begin(); it != statements.end();) {
        if (it->second.dbc == dbc) {
            state().diagnostics.erase(it->first);
            it = statements.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

extern "C" {

// Tests look this up to know that the adapter is loaded.
__attribute__((visibility("default"))) extern const int zeklor_tsql_adapter_loaded;
const int zeklor_tsql_adapter_loaded = 1;

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    static auto real = ZEKLOR_NEXT(SQLAllocHandle);
    to_driver(input);
    SQLRETURN rc = real(type, input, output);
    if (type == SQL_HANDLE_STMT && SQL_SUCCEEDED(rc) && output != nullptr) {
        state().statements[*output] = Statement{};
        state().statements[*output].dbc = input;
        to_driver(*output);
    }
    return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    static auto real = ZEKLOR_NEXT(SQLFreeHandle);
    if (type == SQL_HANDLE_STMT) state().statements.erase(handle);
    if (type == SQL_HANDLE_DBC) forget_connection(handle);
    to_driver(handle);
    return real(type, handle);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
    static auto real = ZEKLOR_NEXT(SQLDisconnect);
    forget_connection(dbc);
    to_driver(dbc);
    return real(dbc);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsn_length, SQLCHAR* user,
                             SQLSMALLINT user_length, SQLCHAR* password,
                             SQLSMALLINT password_length) {
    static auto real = ZEKLOR_NEXT(SQLConnect);
    to_driver(dbc);
    return real(dbc, dsn, dsn_length, user, user_length, password, password_length);
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR* sql_state, SQLINTEGER* native, SQLCHAR* message,
                                SQLSMALLINT buffer_length, SQLSMALLINT* text_length) {
    static auto real = ZEKLOR_NEXT(SQLGetDiagRec);
    auto found = state().diagnostics.find(handle);
    if (found == state().diagnostics.end()) {
        return real(type, handle, record, sql_state, native, message, buffer_length, text_length);
    }
    if (record < 1 || static_cast<std::size_t>(record) > found->second.size()) return SQL_NO_DATA;
    const Diagnostic& d = found->second[static_cast<std::size_t>(record - 1)];
    if (sql_state != nullptr)
        std::snprintf(reinterpret_cast<char*>(sql_state), 6, "%s", d.state.c_str());
    if (native != nullptr) *native = d.native;
    auto length = static_cast<SQLSMALLINT>(d.message.size());
    if (text_length != nullptr) *text_length = length;
    if (message == nullptr || buffer_length <= 0) return SQL_SUCCESS_WITH_INFO;
    std::size_t copied =
        std::min<std::size_t>(d.message.size(), static_cast<std::size_t>(buffer_length) - 1);
    std::memcpy(message, d.message.data(), copied);
    message[copied] = '\0';
    return copied < d.message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLSetStmtAttr);
    Statement* st = statement(stmt);
    if (st != nullptr) {
        bool kept = true;
        switch (attribute) {
            case SQL_ATTR_CONCURRENCY:
                st->concurrency = attr_value(value);
                to_driver(stmt);
                return real(
                    stmt, attribute,
                    reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(SQL_CONCUR_READ_ONLY)),
                    length);
            case SQL_ATTR_CURSOR_SCROLLABLE:
                st->scrollable = attr_value(value);
                break;
            case SQL_ATTR_CURSOR_TYPE:
                st->cursor_type = attr_value(value);
                break;
            case SQL_ATTR_CURSOR_SENSITIVITY:
                st->sensitivity = attr_value(value);
                break;
            case SQL_ATTR_ROW_ARRAY_SIZE:
            case SQL_ROWSET_SIZE:
                if (attr_value(value) == 0) return fail(stmt, "HY024", "Invalid attribute value");
                st->array_size = attr_value(value);
                break;
            case SQL_ATTR_ROW_BIND_TYPE:
                st->bind_type = attr_value(value);
                break;
            case SQL_ATTR_ROW_STATUS_PTR:
                st->status = static_cast<SQLUSMALLINT*>(value);
                break;
            case SQL_ATTR_ROWS_FETCHED_PTR:
                st->fetched = static_cast<SQLULEN*>(value);
                break;
            case SQL_ATTR_ROW_BIND_OFFSET_PTR:
                st->bind_offset = static_cast<SQLLEN*>(value);
                break;
            default:
                kept = false;
        }
        if (kept) {
            answer(stmt, {});
            return SQL_SUCCESS;
        }
    }
    to_driver(stmt);
    return real(stmt, attribute, value, length);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER buffer_length, SQLINTEGER* length) {
    static auto real = ZEKLOR_NEXT(SQLGetStmtAttr);
    Statement* st = statement(stmt);
    if (st != nullptr && value != nullptr) {
        auto give = [&](auto v) -> SQLRETURN {
            std::memcpy(value, &v, sizeof v);
            if (length != nullptr) *length = sizeof v;
            answer(stmt, {});
            return SQL_SUCCESS;
        };
        switch (attribute) {
            case SQL_ATTR_CONCURRENCY:
                return give(st->concurrency);
            case SQL_ATTR_CURSOR_SCROLLABLE:
                return give(st->scrollable);
            case SQL_ATTR_CURSOR_TYPE:
                return give(st->cursor_type);
            case SQL_ATTR_CURSOR_SENSITIVITY:
                return give(st->sensitivity);
            case SQL_ATTR_ROW_ARRAY_SIZE:
            case SQL_ROWSET_SIZE:
                return give(st->array_size);
            case SQL_ATTR_ROW_BIND_TYPE:
                return give(st->bind_type);
            case SQL_ATTR_ROW_STATUS_PTR:
                return give(static_cast<SQLPOINTER>(st->status));
            case SQL_ATTR_ROWS_FETCHED_PTR:
                return give(static_cast<SQLPOINTER>(st->fetched));
            case SQL_ATTR_ROW_BIND_OFFSET_PTR:
                return give(static_cast<SQLPOINTER>(st->bind_offset));
            default:
                break;
        }
    }
    to_driver(stmt);
    return real(stmt, attribute, value, buffer_length, length);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLExecDirect);
    if (cursor_open(stmt)) return fail(stmt, "24000", "Invalid cursor state");
    to_driver(stmt);
    if (text == nullptr) return executed(stmt, real(stmt, text, length));
    std::string sql = zeklor::test::without_str_nul(sent_text(text, length));
    return executed(stmt, real(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLPrepare);
    if (cursor_open(stmt)) return fail(stmt, "24000", "Invalid cursor state");
    to_driver(stmt);
    if (text == nullptr) return real(stmt, text, length);
    std::string sql = zeklor::test::without_str_nul(sent_text(text, length));
    return real(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLExecute);
    if (cursor_open(stmt)) return fail(stmt, "24000", "Invalid cursor state");
    to_driver(stmt);
    return executed(stmt, real(stmt));
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                             SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    static auto real = ZEKLOR_NEXT(SQLBindCol);
    Statement* st = statement(stmt);
    if (st == nullptr) {
        to_driver(stmt);
        return real(stmt, number, c_type, value, buffer_length, indicator);
    }
    if (value == nullptr && indicator == nullptr) {
        st->bindings.erase(number);
    } else {
        if (!supported(c_type)) {
            return fail(stmt, "HY003", "C type " + std::to_string(c_type) + " not supported");
        }
        if (buffer_length < 0) return fail(stmt, "HY090", "Invalid string or buffer length");
        st->bindings[number] = Binding{c_type, value, buffer_length, indicator};
    }
    answer(stmt, {});
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLFetch);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt);
    }
    return fetch_rowset(stmt, *st, SQL_FETCH_NEXT, 0);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
    static auto real = ZEKLOR_NEXT(SQLFetchScroll);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt, orientation, offset);
    }
    return fetch_rowset(stmt, *st, orientation, offset);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                             SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    static auto real = ZEKLOR_NEXT(SQLGetData);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt, number, c_type, value, buffer_length, indicator);
    }
    Result& r = *st->result;
    if (r.first < 0 || r.in_rowset == 0) return fail(stmt, "24000", "Invalid cursor state");
    if (number == 0 || number > r.columns.size()) {
        return fail(stmt, "07009", "Invalid descriptor index " + std::to_string(number));
    }
    if (!supported(c_type)) return fail(stmt, "HY003", "C type not supported");
    const Value& whole = r.rows[static_cast<std::size_t>(r.first)][number - 1];
    long& got = r.got[number - 1];
    if (got < 0) {  // handed out whole before: no more data
        answer(stmt, {});
        return SQL_NO_DATA;
    }
    std::size_t size = 0;
    bool fixed = fixed_size(c_type, size);
    Value rest = whole ? Value(whole->substr(static_cast<std::size_t>(got))) : Value();
    Statement single;  // one element at `value`, no offsets
    Binding b{c_type, value, buffer_length, indicator};
    std::vector<Diagnostic> diags;
    Put p = put(single, b, 0, rest, diags);
    std::size_t room = buffer_length > 0 ? static_cast<std::size_t>(buffer_length) - 1 : 0;
    if (fixed || !rest || rest->size() <= room) {
        got = -1;
    } else {
        got += static_cast<long>(room);
    }
    answer(stmt, std::move(diags));
    return p == Put::Done ? SQL_SUCCESS : p == Put::Info ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
    static auto real = ZEKLOR_NEXT(SQLNumResultCols);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt, count);
    }
    if (count != nullptr) *count = static_cast<SQLSMALLINT>(st->result->columns.size());
    answer(stmt, {});
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLCHAR* name,
                                 SQLSMALLINT buffer_length, SQLSMALLINT* name_length,
                                 SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable) {
    static auto real = ZEKLOR_NEXT(SQLDescribeCol);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt, number, name, buffer_length, name_length, type, size, digits, nullable);
    }
    const auto& columns = st->result->columns;
    if (number == 0 || number > columns.size()) {
        return fail(stmt, "07009", "Invalid descriptor index " + std::to_string(number));
    }
    const ColumnInfo& c = columns[number - 1];
    if (name != nullptr && buffer_length > 0) {
        std::snprintf(reinterpret_cast<char*>(name), static_cast<std::size_t>(buffer_length), "%s",
                      c.name.c_str());
    }
    if (name_length != nullptr) *name_length = static_cast<SQLSMALLINT>(c.name.size());
    if (type != nullptr) *type = c.type;
    if (size != nullptr) *size = c.size;
    if (digits != nullptr) *digits = c.digits;
    if (nullable != nullptr) *nullable = c.nullable;
    answer(stmt, {});
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
    static auto real = ZEKLOR_NEXT(SQLRowCount);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt, count);
    }
    if (count != nullptr) *count = st->result->row_count;
    answer(stmt, {});
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLMoreResults);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt);
    }
    // Only the first result of a batch is kept; the driver's cursor is closed already.
    st->result.reset();
    answer(stmt, {});
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLCloseCursor);
    Statement* st = statement(stmt);
    if (st == nullptr || !st->result) {
        to_driver(stmt);
        return real(stmt);
    }
    st->result.reset();
    answer(stmt, {});
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    static auto real = ZEKLOR_NEXT(SQLFreeStmt);
    Statement* st = statement(stmt);
    if (st != nullptr) {
        if (option == SQL_CLOSE) st->result.reset();
        if (option == SQL_UNBIND) st->bindings.clear();
        if (option == SQL_DROP) state().statements.erase(stmt);
    }
    to_driver(stmt);
    return real(stmt, option);
}

}  // extern "C"
