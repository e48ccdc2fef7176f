// Preloaded (LD_PRELOAD) into a child zeklor process by end-to-end tests: it stands between
// the tool and the driver manager and plays a database that goes away in the middle of an
// export, kills the process at a chosen fetch of a chosen cursor, makes renames fail, and it
// turns every sleep into an instant return that is written down. The tool
// itself carries no hook for this; see interposer_control.h for the variables.
//
// The process has one thread, so the state below needs no lock.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "interposer_control.h"
#include "platform/odbc.h"

namespace {

using namespace zeklor::test;

// The entry point `name` of the next object in the lookup order (the driver manager, or
// libc for the sleeps). Without it nothing sensible can follow.
template <typename Function>
Function* next_function(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "odbc interposer: no next %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(symbol);
}

#define ZEKLOR_NEXT(name) next_function<decltype(::name)>(#name)

struct Diagnostic {
    const char* state;
    SQLINTEGER native;
    const char* message;
};

// What a SQL Server driver reports when the network connection breaks and when no server
// answers a logon.
constexpr Diagnostic kLinkFailure{"08S01", kLinkFailureNative,
                                  "[zeklor test][ODBC interposer]Communication link failure"};
constexpr Diagnostic kConnectRefused{
    "08001", 53, "[zeklor test][ODBC interposer]Unable to establish connection"};

struct State {
    long drop_after = -1;       // fetches that go through before the drop; -1 never
    long refused_connects = 0;  // connects refused after the drop; -1 every one
    const char* wait_log = nullptr;
    long kill_at = -1;                  // the selected fetch that kills the process; -1 never
    const char* kill_cursor = nullptr;  // the text that selects statements; null: all
    const char* fetch_count = nullptr;  // where the selected fetches are counted at the end
    long failed_renames = 0;            // renames that fail before one goes through; -1 every one
    int signal = 0;                     // the signal raised at signal_at_fetch or signal_at_rename
    long signal_at_fetch = -1;
    long signal_at_rename = -1;
    long renames = 0;
    long pause_at = -1;                // the selected fetch that holds the process; -1 never
    const char* pause_file = nullptr;  // its ".reached" and ".go" files
    long selected_fetches = 0;
    // Statements whose query text contains kill_cursor.
    std::set<SQLHSTMT> selected;
    long fetches = 0;
    long fetch_calls = 0;  // every fetch call, counted or refused
    long executions = 0;
    const char* call_counts = nullptr;
    bool dropped_once = false;
    bool down = false;  // from the drop until a connect goes through
    // Handles whose last call failed here; their diagnostics are ours, not the driver's.
    std::map<SQLHANDLE, Diagnostic> failed;
};

void write_call_counts();

long number_variable(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    if (std::strcmp(text, kRefuseAlways) == 0) return -1;
    return std::strtol(text, nullptr, 10);
}

// Read on first use: the variables are the child's own from its start.
State& state() {
    // Never destroyed: the fetch count is written after the process's static objects are
    // gone.
    static State& s = *new State([] {
        State init;
        init.drop_after = number_variable(kDropAfterFetchesVariable, -1);
        init.refused_connects = number_variable(kRefusedConnectsVariable, 0);
        const char* log = std::getenv(kWaitLogVariable);
        init.wait_log = log != nullptr && *log != '\0' ? log : nullptr;
        init.kill_at = number_variable(kKillAtFetchVariable, -1);
        const char* cursor = std::getenv(kKillCursorVariable);
        init.kill_cursor = cursor != nullptr && *cursor != '\0' ? cursor : nullptr;
        const char* count = std::getenv(kFetchCountVariable);
        init.fetch_count = count != nullptr && *count != '\0' ? count : nullptr;
        init.failed_renames = number_variable(kFailedRenamesVariable, 0);
        init.signal = static_cast<int>(number_variable(kSignalVariable, 0));
        init.signal_at_fetch = number_variable(kSignalAtFetchVariable, -1);
        init.signal_at_rename = number_variable(kSignalAtRenameVariable, -1);
        init.pause_at = number_variable(kPauseAtFetchVariable, -1);
        const char* pause = std::getenv(kPauseFileVariable);
        init.pause_file = pause != nullptr && *pause != '\0' ? pause : nullptr;
        const char* counts = std::getenv(kCallCountsVariable);
        init.call_counts = counts != nullptr && *counts != '\0' ? counts : nullptr;
        if (init.call_counts != nullptr) std::atexit(write_call_counts);
        return init;
    }());
    return s;
}

void write_call_counts() {
    const State& s = state();
    if (std::FILE* f = std::fopen(s.call_counts, "w")) {
        std::fprintf(f, "executions %ld\nfetches %ld\n", s.executions, s.fetch_calls);
        std::fclose(f);
    }
}

SQLRETURN fail(SQLHANDLE handle, const Diagnostic& diagnostic) {
    state().failed[handle] = diagnostic;
    return SQL_ERROR;
}

// A call that reaches the driver replaces the diagnostics of its handle.
void passes(SQLHANDLE handle) {
    state().failed.erase(handle);
}

// The statement calls: refused while the database is gone.
template <typename Call>
SQLRETURN statement_call(SQLHSTMT stmt, Call&& call) {
    if (state().down) return fail(stmt, kLinkFailure);
    passes(stmt);
    return call();
}

// A statement is selected by the text of the query it prepares or executes.
void note_text(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    State& s = state();
    if (s.kill_cursor == nullptr || text == nullptr) return;
    const char* chars = reinterpret_cast<const char*>(text);
    std::string query = length == SQL_NTS ? std::string(chars)
                                          : std::string(chars, static_cast<std::size_t>(length));
    if (query.find(s.kill_cursor) != std::string::npos) {
        s.selected.insert(stmt);
    } else {
        s.selected.erase(stmt);
    }
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Holds the process until the test lets it go on (see kPauseAtFetchVariable). The wait is
// the real one: the sleeps of the tool are the ones this library skips.
void hold() {
    State& s = state();
    if (s.pause_file == nullptr) return;
    const std::string reached = std::string(s.pause_file) + ".reached";
    const std::string go = std::string(s.pause_file) + ".go";
    int fd = open(reached.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    static auto real_nanosleep = ZEKLOR_NEXT(nanosleep);
    // At most a minute, so that a test that fails to let go leaves no process behind.
    for (int waited = 0; waited < 6000 && !file_exists(go); ++waited) {
        timespec tick{0, 10'000'000};
        real_nanosleep(&tick, nullptr);
    }
}

// Counts a fetch of a selected statement, and ends, stops or holds the process at the chosen
// one.
void count_fetch(SQLHSTMT stmt) {
    State& s = state();
    if (s.kill_cursor != nullptr && s.selected.count(stmt) == 0) return;
    ++s.selected_fetches;
    if (s.selected_fetches == s.kill_at) raise(SIGKILL);
    if (s.selected_fetches == s.signal_at_fetch && s.signal != 0) raise(s.signal);
    if (s.selected_fetches == s.pause_at) hold();
}

// Runs when the process ends normally.
__attribute__((destructor)) void write_fetch_count() {
    const char* path = state().fetch_count;
    if (path == nullptr) return;
    std::string line = std::to_string(state().selected_fetches) + "\n";
    int fd = open(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

void record_wait(long long ms) {
    const char* path = state().wait_log;
    if (path == nullptr) return;
    std::string line = std::to_string(ms) + "\n";
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

long long milliseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    static auto real = ZEKLOR_NEXT(SQLAllocHandle);
    if (type == SQL_HANDLE_STMT && state().down) {
        if (output != nullptr) *output = SQL_NULL_HANDLE;
        return fail(input, kLinkFailure);
    }
    passes(input);
    return real(type, input, output);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    static auto real = ZEKLOR_NEXT(SQLFreeHandle);
    // The driver manager may hand the same address to a later handle.
    passes(handle);
    if (type == SQL_HANDLE_STMT) state().selected.erase(handle);
    return real(type, handle);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsn_length, SQLCHAR* user,
                             SQLSMALLINT user_length, SQLCHAR* password,
                             SQLSMALLINT password_length) {
    static auto real = ZEKLOR_NEXT(SQLConnect);
    State& s = state();
    if (s.down && s.refused_connects != 0) {
        if (s.refused_connects > 0) --s.refused_connects;
        return fail(dbc, kConnectRefused);
    }
    passes(dbc);
    SQLRETURN rc = real(dbc, dsn, dsn_length, user, user_length, password, password_length);
    if (SQL_SUCCEEDED(rc)) s.down = false;
    return rc;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                SQLCHAR* sql_state, SQLINTEGER* native, SQLCHAR* message,
                                SQLSMALLINT buffer_length, SQLSMALLINT* text_length) {
    static auto real = ZEKLOR_NEXT(SQLGetDiagRec);
    auto found = state().failed.find(handle);
    if (found == state().failed.end()) {
        return real(type, handle, record, sql_state, native, message, buffer_length, text_length);
    }
    if (record != 1) return SQL_NO_DATA;
    const Diagnostic& d = found->second;
    if (sql_state != nullptr) std::memcpy(sql_state, d.state, 6);
    if (native != nullptr) *native = d.native;
    auto length = static_cast<SQLSMALLINT>(std::strlen(d.message));
    if (text_length != nullptr) *text_length = length;
    if (message == nullptr || buffer_length <= 0) return SQL_SUCCESS_WITH_INFO;
    std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(length),
                                               static_cast<std::size_t>(buffer_length) - 1);
    std::memcpy(message, d.message, copied);
    message[copied] = '\0';
    return copied < static_cast<std::size_t>(length) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLFetch);
    State& s = state();
    ++s.fetch_calls;
    if (!s.dropped_once && s.drop_after >= 0 && s.fetches == s.drop_after) {
        s.dropped_once = true;
        s.down = true;
    }
    if (s.down) return fail(stmt, kLinkFailure);
    ++s.fetches;
    count_fetch(stmt);
    passes(stmt);
    return real(stmt);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
    static auto real = ZEKLOR_NEXT(SQLFetchScroll);
    ++state().fetch_calls;
    return statement_call(stmt, [&] { return real(stmt, orientation, offset); });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLExecDirect);
    note_text(stmt, text, length);
    ++state().executions;
    return statement_call(stmt, [&] { return real(stmt, text, length); });
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLPrepare);
    note_text(stmt, text, length);
    return statement_call(stmt, [&] { return real(stmt, text, length); });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLExecute);
    ++state().executions;
    return statement_call(stmt, [&] { return real(stmt); });
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER length) {
    static auto real = ZEKLOR_NEXT(SQLSetStmtAttr);
    return statement_call(stmt, [&] { return real(stmt, attribute, value, length); });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT direction,
                                   SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN column_size,
                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN buffer_length,
                                   SQLLEN* indicator) {
    static auto real = ZEKLOR_NEXT(SQLBindParameter);
    return statement_call(stmt, [&] {
        return real(stmt, number, direction, c_type, sql_type, column_size, digits, value,
                    buffer_length, indicator);
    });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                             SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    static auto real = ZEKLOR_NEXT(SQLBindCol);
    return statement_call(
        stmt, [&] { return real(stmt, number, c_type, value, buffer_length, indicator); });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT c_type,
                             SQLPOINTER value, SQLLEN buffer_length, SQLLEN* indicator) {
    static auto real = ZEKLOR_NEXT(SQLGetData);
    return statement_call(
        stmt, [&] { return real(stmt, number, c_type, value, buffer_length, indicator); });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
    static auto real = ZEKLOR_NEXT(SQLNumResultCols);
    return statement_call(stmt, [&] { return real(stmt, count); });
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
    static auto real = ZEKLOR_NEXT(SQLMoreResults);
    return statement_call(stmt, [&] { return real(stmt); });
}

// std::rename calls rename.
int rename(const char* from, const char* to) {
    static auto real = ZEKLOR_NEXT(rename);
    State& s = state();
    if (++s.renames == s.signal_at_rename && s.signal != 0) raise(s.signal);
    if (s.failed_renames != 0) {
        if (s.failed_renames > 0) --s.failed_renames;
        errno = EACCES;
        return -1;
    }
    return real(from, to);
}

// std::this_thread::sleep_for calls nanosleep; clock_nanosleep is covered in case a library
// sleeps through it. Neither waits.
int nanosleep(const timespec* request, timespec* /*remaining: only for interruptions*/) {
    if (request == nullptr || request->tv_nsec < 0 || request->tv_nsec >= 1'000'000'000) {
        errno = EINVAL;
        return -1;
    }
    record_wait(milliseconds(*request));
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* /*remaining*/) {
    if (request == nullptr || request->tv_nsec < 0 || request->tv_nsec >= 1'000'000'000) {
        return EINVAL;
    }
    long long requested = milliseconds(*request);
    if ((flags & TIMER_ABSTIME) != 0) {
        timespec now{};
        clock_gettime(clock, &now);
        requested = requested > milliseconds(now) ? requested - milliseconds(now) : 0;
    }
    record_wait(requested);
    return 0;
}

}  // extern "C"
