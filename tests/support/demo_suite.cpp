#include "support/demo_suite.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace zeklor::test {

void make_demo_suite(const std::filesystem::path& dir, int tenants, int badges_per_tenant) {
    std::string db = (dir / "suite.db").string();
    ProcessResult r = run_program(ZEKLOR_DEMO_DB_BINARY,
                                  {"--out", db, "--tenants", std::to_string(tenants),
                                   "--badges-per-tenant", std::to_string(badges_per_tenant)});
    if (r.exit_code != 0) throw std::runtime_error("demo generator failed: " + r.out);
    write_file(dir / "odbc.ini", std::string("[") + kDemoDsn + "]\nDriver=SQLite3\nDatabase=" +
                                     db + "\nStepAPI=1\nNoCreat=1\n");
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
}

}  // namespace zeklor::test
