#include "support/odbc_interposer/interposed_run.h"

#include <cstdlib>
#include <sstream>

#include "support/temp_dir.h"

namespace zeklor::test {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void add_interposer(std::map<std::string, std::string>& env) {
    // First in the list, so that its entry points are the ones the program finds.
    std::string preload = variable("LD_PRELOAD");
    env["LD_PRELOAD"] = ZEKLOR_ODBC_INTERPOSER + (preload.empty() ? "" : ":" + preload);
    // A sanitizer runtime insists on coming first among the libraries; the interposer
    // replaces nothing the runtime intercepts, so the order does no harm here.
    std::string asan = variable("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0";
}

}  // namespace

ProcessResult run_interposed(const std::string& program, const std::vector<std::string>& args,
                             std::map<std::string, std::string> env) {
    add_interposer(env);
    return run_program(program, args, env);
}

int start_interposed(const std::string& program, const std::vector<std::string>& args,
                     std::map<std::string, std::string> env) {
    add_interposer(env);
    return start_program(program, args, env);
}

std::vector<long long> recorded_waits(const std::filesystem::path& wait_log) {
    std::istringstream lines(read_file(wait_log));
    std::vector<long long> waits;
    for (long long ms; lines >> ms;) waits.push_back(ms);
    return waits;
}

}  // namespace zeklor::test
