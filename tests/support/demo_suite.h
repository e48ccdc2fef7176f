// A demo suite database made by the demo generator, behind the DSN "zeklor_demo".
#pragma once

#include <filesystem>

namespace zeklor::test {

inline constexpr const char* kDemoDsn = "zeklor_demo";

// Generates the database in `dir` and points ODBCINI at a data source file naming it.
void make_demo_suite(const std::filesystem::path& dir, int tenants, int badges_per_tenant);

}  // namespace zeklor::test
