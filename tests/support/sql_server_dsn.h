// Data sources derived from the SQL Server one of the test run (ZEKLOR_TEST_MSSQL_DSN).
#pragma once

#include <string>

namespace zeklor::test {

// A data source with the entries of the test run's SQL Server data source and its client
// character set set to `charset` (ClientCharset, a FreeTDS setting), added under a name of
// its own to the process's data-source file (process_data_sources); an empty `charset` leaves
// ClientCharset out, so that FreeTDS follows the locale. Empty when no SQL Server data source
// is named, or when its driver is not FreeTDS.
std::string sql_server_dsn_with_charset(const std::string& charset);

}  // namespace zeklor::test
