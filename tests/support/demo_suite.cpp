#include "support/demo_suite.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/process.h"
#include "support/suite_db.h"

namespace zeklor::test {

void make_demo_suite(int tenants, int badges_per_tenant) {
    std::string db = (process_data_sources().parent_path() / "demo.db").string();
    ProcessResult r = run_program(ZEKLOR_DEMO_DB_BINARY,
                                  {"--out", db, "--tenants", std::to_string(tenants),
                                   "--badges-per-tenant", std::to_string(badges_per_tenant)});
    if (r.exit_code != 0) throw std::runtime_error("demo generator failed: " + r.out);
}

void copy_demo_suite(const Backend& backend) {
    std::string db = (process_data_sources().parent_path() / "demo.db").string();
    ProcessResult r = run_program(ZEKLOR_MSSQL_LOAD_BINARY,
                                  {db, backend.dsn, backend.user, backend.password});
    if (r.exit_code != 0) throw std::runtime_error("copy of the demo database failed: " + r.out);
}

}  // namespace zeklor::test
