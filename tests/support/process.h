// Runs a built program of the project as a child process.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zeklor::test {

struct ProcessResult {
    int exit_code = -1;
    std::string out;  // standard output
};

// Runs `program` with `args` in the current directory, with `env` added to (or, for an
// empty value, removed from) this process's environment, and `input` on standard input.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& input = "");

// Sets the variable `name` of this process's environment to `value` (removes it when
// `value` is empty).
void set_environment(const std::string& name, const std::string& value);

}  // namespace zeklor::test
