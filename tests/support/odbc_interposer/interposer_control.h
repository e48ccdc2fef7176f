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

// When set, the child writes to this file at its exit how many statements it executed
// (SQLExecDirect and SQLExecute) and how many fetch calls it made (SQLFetch and
// SQLFetchScroll), as "executions N" and "fetches N" lines: the round trips a server across
// the network would see. Counting changes nothing else.
inline constexpr const char* kCallCountsVariable = "ZEKLOR_TEST_CALL_COUNTS";

// Every sleep of the child returns at once; the requested milliseconds are appended to this
// file, one number a line. Unset: the sleeps are skipped unrecorded.
inline constexpr const char* kWaitLogVariable = "ZEKLOR_TEST_WAIT_LOG";

}  // namespace zeklor::test
