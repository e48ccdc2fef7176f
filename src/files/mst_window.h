// The start of the window of the employee status files (MST, MDT): from the database's
// current moment fifteen months back, then back by one day less than the current day of
// the month. In general that is the first day of the month fifteen months ago, at the
// current time of day. The server's month step keeps the day number but stops at the last
// day of the target month, so from 31 May the start is 29 January of the year before when
// that February has 28 days.
#pragma once

#include <string>
#include <string_view>

namespace zeklor {

// The database's current moment in each dialect.
inline constexpr std::string_view kSqlServerNow = "current_timestamp";
inline constexpr std::string_view kSqliteNow = "datetime('now','localtime')";

// The window start as an expression of each dialect, `moment` being an expression of the
// current moment (a date-and-time text in SQLite).
std::string sql_server_window_start(std::string_view moment);
std::string sqlite_window_start(std::string_view moment);

}  // namespace zeklor
