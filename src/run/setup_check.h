// The setup check (`zeklor --check [TARGET]`): what a run needs, step by step, before the
// first scheduled run, each with "ok" or the problem and its fix.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "state/context.h"

namespace zeklor {

// Runs every step from the working directory and prints one line per step on `console`.
// Writes no interface file; of the run log only its own closing line, without rotating it.
// 0 when every step passed, 99 otherwise.
// With a target (and a type, as a run is given them): the target's folder (a job's folder
// itself) and the target's lock as well; the balance file's site files fail the check only
// for SLD.
int setup_check(Context& ctx, const std::optional<std::string>& target,
                const std::optional<std::string>& type, std::FILE* console);

}  // namespace zeklor
