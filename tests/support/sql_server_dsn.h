// Data sources derived from the SQL Server one of the test run (ZEKLOR_TEST_MSSQL_DSN).
#pragma once

#include <string>

namespace zeklor::test {

// The SQL Server tier (scripts/mssql-tier.sh) runs the tests on the SQL Server backend, whose
// instances the backend list names ".../mssql", and every test of a suite whose name begins
// with this prefix. The helpers below serve only such suites (another test fails at once), so
// no test that needs a SQL Server can fall outside the tier.
inline constexpr const char* kSqlServerSuitePrefix = "SqlServer";

// A data source with the entries of the test run's SQL Server data source and its client
// character set set to `charset` (ClientCharset, a FreeTDS setting), added under a name of
// its own to the process's data-source file (process_data_sources); an empty `charset` leaves
// ClientCharset out, so that FreeTDS follows the locale. Empty when no SQL Server data source
// is named, or when its driver is not FreeTDS. Fails the calling test when its suite's name
// does not begin with kSqlServerSuitePrefix.
std::string sql_server_dsn_with_charset(const std::string& charset);

}  // namespace zeklor::test
