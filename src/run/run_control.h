// Run control: the command line, start-up, dispatch, the five export attempts, the exit.
#pragma once

#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "run/dispatch.h"
#include "state/context.h"

namespace zeklor {

enum ExitCode : int { kExitWritten = 0, kExitWrongCall = 90, kExitNotWritten = 99 };

constexpr int kExportAttempts = 5;
constexpr std::chrono::milliseconds kAttemptPause{10'000};
constexpr std::size_t kTargetPathLimit = 199;
constexpr std::size_t kTypeTextLimit = 14;

// Banner and usage text, byte for byte as printed when arguments are missing.
std::string banner_and_usage();
// What `--version` prints: the program's name and version.
std::string version_text();
// What `--help` prints: the banner and usage, then the calls besides an export.
std::string help_text();

// One whole run. `args` are the arguments after the program name; `console` receives the
// banner and usage, the version, the help and the lines of the setup check (`--check
// [TARGET]`). Returns the exit code.
int run(Context& ctx, std::span<const std::string> args, const DispatchTable& table,
        std::FILE* console = stdout);

}  // namespace zeklor
