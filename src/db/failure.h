// A failed ODBC step as a value: the failing call's return and its diagnostic records, read
// once, at that call, and handed up with the step's result to the one place that logs it
// (Session::log_failure). Nothing of a failure is kept anywhere else. (Several unixODBC
// drivers misbehave when a handle's diagnostics are read twice.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/odbc_api.h"
#include "platform/odbc.h"

namespace zeklor {

// One diagnostic record of a failed ODBC call, as the driver gave it.
struct DiagnosticEntry {
    std::string state;
    long native = 0;
    std::string message;
};

// The step of a database task whose call failed.
enum class DbStep {
    None,
    Allocate,  // a handle could not be allocated
    Connect,   // the connect, or the statement that checks the connection
    Execute,   // preparing, binding the values or executing a statement
    Fetch,     // binding the columns or fetching a row
};

struct DbFailure {
    // The records read of one handle: enough to find the first beyond warnings when a
    // driver gives many of them.
    static constexpr SQLSMALLINT kRecordsRead = 64;

    DbStep step = DbStep::None;
    SQLRETURN rc = SQL_SUCCESS;            // what the failing call returned
    std::vector<DiagnosticEntry> records;  // its handle's records, in the driver's order
    // The native code of the record that names the failure: the first record of a failed
    // call, the first beyond warnings (SQLSTATE class 01) of a row in error; 0 without one.
    long native = 0;

    bool empty() const { return records.empty(); }
    // Whether a record carries `state` (a SQLSTATE, or its first characters).
    bool has_state(std::string_view state) const;
};

// The failure of the call of `step` on `handle` that returned `rc`: every record of the
// handle, read once; none for a null handle.
DbFailure read_failure(OdbcApi& api, SQLSMALLINT handle_type, SQLHANDLE handle, DbStep step,
                       SQLRETURN rc);

// The result of a database step as its callers know it (0, 100, -1, a driver's result or a
// native code) and, where it failed on a call of the driver, that call's failure.
struct DbStatus {
    int code = 0;
    DbFailure failure;

    bool ok() const { return code == 0; }
};

}  // namespace zeklor
