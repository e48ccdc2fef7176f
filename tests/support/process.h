// Runs a built program of the project as a child process.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zeklor::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when a signal ended it
    int signal = 0;      // the signal that ended it, else 0
    std::string out;     // standard output
    std::string err;     // standard error (a few lines at most: it is read after the output)
};

// Runs `program` with `args` in the current directory, with `env` added to (or, for an
// empty value, removed from) this process's environment, and `input` on standard input.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& input = "");

// Starts `program` as run_program does, without waiting for it and with its standard output
// and input on the null device (Linux only); its process number, for wait_program.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {});
// Waits for a program start_program started; `out` stays empty.
ProcessResult wait_program(int pid);

// `path` as the host's programs and the ODBC driver name it: under Wine its Unix path (drive
// Z: is the host's root, drive C: lies in the Wine prefix); elsewhere the path itself.
std::string host_path(const std::filesystem::path& path);

// Makes `link` a symbolic link to the host's file `target` (e.g. /dev/full); false when that
// cannot be done on Windows (there it can only under Wine, by a program of the host); on
// Linux a failure throws.
bool make_host_symlink(const std::string& target, const std::filesystem::path& link);

// Removes a link that make_host_symlink made.
void remove_host_symlink(const std::filesystem::path& link);

// Sets the variable `name` of this process's environment to `value` (removes it when
// `value` is empty).
void set_environment(const std::string& name, const std::string& value);

}  // namespace zeklor::test
