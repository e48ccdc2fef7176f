// A demo suite database made by the demo generator, behind the DSN "zeklor_demo".
#pragma once

#include <filesystem>

#include "support/suite_db.h"

namespace zeklor::test {

inline constexpr const char* kDemoDsn = "zeklor_demo";

// Generates the demo database behind kDemoDsn (see process_data_sources()).
void make_demo_suite(int tenants, int badges_per_tenant);

// Copies the demo database made last into the SQL Server data source of `backend`
// (zeklor-mssql-load); throws when that fails.
void copy_demo_suite(const Backend& backend);

}  // namespace zeklor::test
