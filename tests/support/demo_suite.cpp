#include "support/demo_suite.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/suite_db.h"

namespace zeklor::test {

void make_demo_suite(int tenants, int badges_per_tenant) {
    const std::filesystem::path db_file = process_data_sources().parent_path() / "demo.db";
    std::filesystem::remove(db_file);
    // The generator is a program of the host, which names the directory its own way.
    const std::string db = host_path(db_file);
    ProcessResult r = run_program(ZEKLOR_DEMO_DB_BINARY,
                                  {"--out", db, "--tenants", std::to_string(tenants),
                                   "--badges-per-tenant", std::to_string(badges_per_tenant)});
    const auto failed = [&r] {
        return std::runtime_error("demo generator failed (exit code " +
                                  std::to_string(r.exit_code) + "): " + r.out);
    };
    if (r.exit_code > 0) throw failed();
    // Under Wine a host program runs on its own: neither its end nor its exit code (-1) comes
    // back. The generator puts the file in place, by renaming, only once it is complete.
    for (int waited = 0; waited < 600 && !std::filesystem::exists(db_file); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!std::filesystem::exists(db_file)) throw failed();
}

void copy_demo_suite(const Backend& backend) {
    if (std::string_view(ZEKLOR_MSSQL_LOAD_BINARY).empty()) {
        throw std::runtime_error("this build has no loader for a SQL Server copy of the demo");
    }
    std::string db = (process_data_sources().parent_path() / "demo.db").string();
    ProcessResult r =
        run_program(ZEKLOR_MSSQL_LOAD_BINARY, {db, backend.dsn, backend.user, backend.password});
    if (r.exit_code != 0) throw std::runtime_error("copy of the demo database failed: " + r.out);
}

}  // namespace zeklor::test
