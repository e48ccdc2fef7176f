// A demo suite database made by the demo generator, behind the DSN "zeklor_demo".
#pragma once

#include <filesystem>

namespace zeklor::test {

inline constexpr const char* kDemoDsn = "zeklor_demo";

// Generates the demo database behind kDemoDsn (see process_data_sources()).
void make_demo_suite(int tenants, int badges_per_tenant);


}  // namespace zeklor::test
