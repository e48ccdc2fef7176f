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
// What `--version` prints: the program's name and version (the helper programs print theirs
// with their own name).
std::string version_text(std::string_view program = "zeklor");
// What `--help` prints, for people: the calls, the file types, the exit codes, the
// environment variables and the files the tool reads and writes. ASCII only, so that any
// terminal shows it as written (the usage text of a wrong call keeps its Latin-1 byte).
std::string help_text();

// One whole run. `args` are the arguments after the program name; `console` receives the
// banner and usage, the version, the help and the lines of the setup check (`--check
// [TARGET]`). Returns the exit code.
int run(Context& ctx, std::span<const std::string> args, const DispatchTable& table,
        std::FILE* console = stdout);

}  // namespace zeklor
