// The environment variables that steer the ODBC interposer in a child process. The
// interposer reads them; tests set them through run_interposed().
#pragma once

namespace zeklor::test {

// After this many SQLFetch calls have gone through, the database is gone: every statement
// call fails with SQL_ERROR, SQLSTATE 08S01 and kLinkFailureNative until a connect succeeds
// again. Unset: the connection never drops.
inline constexpr const char* kDropAfterFetchesVariable = "ZEKLOR_TEST_DROP_AFTER_FETCHES";
// The native code a SQL Server driver gives a broken connection (reset by the peer).
inline constexpr int kLinkFailureNative = 10054;

// How many SQLConnect calls after the drop are refused (SQLSTATE 08001) before one goes
// through: a number, or "always". Unset: none is refused.
inline constexpr const char* kRefusedConnectsVariable = "ZEKLOR_TEST_REFUSED_CONNECTS";
inline constexpr const char* kRefuseAlways = "always";

// The child kills itself (SIGKILL, as a time-out of a scheduler or a reboot does) when the
// fetch with this number (from 1) of the selected statements is called, before it reaches
// the driver. Unset: it is never killed.
inline constexpr const char* kKillAtFetchVariable = "ZEKLOR_TEST_KILL_AT_FETCH";
// Selects the statements whose fetches count for kKillAtFetchVariable and
// kFetchCountVariable: those whose query text contains this text. Unset: every statement.
inline constexpr const char* kKillCursorVariable = "ZEKLOR_TEST_KILL_CURSOR";
// When the child ends normally, the number of fetches of the selected statements is written
// to this file. Unset: not written.
inline constexpr const char* kFetchCountVariable = "ZEKLOR_TEST_FETCH_COUNT";

// The child raises this signal (a number: 15 SIGTERM, 2 SIGINT, 1 SIGHUP), as a service stop
// or Ctrl-C would, at the selected fetch numbered by kSignalAtFetchVariable (from 1, counted
// as for kKillAtFetchVariable), or at the rename() call numbered by kSignalAtRenameVariable
// (from 1, before the rename is done). Unset: no signal.
inline constexpr const char* kSignalVariable = "ZEKLOR_TEST_SIGNAL";
inline constexpr const char* kSignalAtFetchVariable = "ZEKLOR_TEST_SIGNAL_AT_FETCH";
inline constexpr const char* kSignalAtRenameVariable = "ZEKLOR_TEST_SIGNAL_AT_RENAME";

// The child holds still at the selected fetch numbered by kPauseAtFetchVariable (counted as
// for kKillAtFetchVariable): it creates the file kPauseFileVariable names with ".reached"
// added, then waits until a file of that name with ".go" added exists, and goes on. The test
// meanwhile runs a second process against the same target. Unset: it never holds.
inline constexpr const char* kPauseAtFetchVariable = "ZEKLOR_TEST_PAUSE_AT_FETCH";
inline constexpr const char* kPauseFileVariable = "ZEKLOR_TEST_PAUSE_FILE";

// How many rename() calls of the child fail (errno EACCES, nothing renamed) before one goes
// through: a number, or "always". Unset: none fails.
inline constexpr const char* kFailedRenamesVariable = "ZEKLOR_TEST_FAILED_RENAMES";
// When set, the child writes to this file at its exit how many statements it executed
// (SQLExecDirect and SQLExecute) and how many fetch calls it made (SQLFetch and
// SQLFetchScroll), as "executions N" and "fetches N" lines: the round trips a server across
// the network would see. Counting changes nothing else.
inline constexpr const char* kCallCountsVariable = "ZEKLOR_TEST_CALL_COUNTS";

// Every sleep of the child returns at once; the requested milliseconds are appended to this
// file, one number a line. Unset: the sleeps are skipped unrecorded.
inline constexpr const char* kWaitLogVariable = "ZEKLOR_TEST_WAIT_LOG";

}  // namespace zeklor::test
