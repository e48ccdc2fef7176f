// Runs a built program of the project with the ODBC interposer preloaded, so that a test can
// drop its database connection and skip its waits without any hook in the program.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/odbc_interposer/interposer_control.h"
#include "support/process.h"

namespace zeklor::test {

// As run_program, with the interposer in LD_PRELOAD and `env` (see interposer_control.h for
// the variables that steer it).
ProcessResult run_interposed(const std::string& program, const std::vector<std::string>& args,
                             std::map<std::string, std::string> env);

// As run_interposed, without waiting: the process number for wait_program.
int start_interposed(const std::string& program, const std::vector<std::string>& args,
                     std::map<std::string, std::string> env);

// The waits recorded in the file named by kWaitLogVariable, in milliseconds, in order;
// empty when nothing waited.
std::vector<long long> recorded_waits(const std::filesystem::path& wait_log);

}  // namespace zeklor::test
