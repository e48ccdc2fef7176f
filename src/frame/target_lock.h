// One run per target at a time. A run that writes an interface file holds the lock of
// "<target>.lock" beside it; a selective run holds the lock of "zeklor_upd.lock" in its
// folder, for its five update files. The lock is the operating system's, so a run that is
// killed never leaves it held; the lock file goes with the lock (a killed run leaves it empty).
#pragma once

#include <string>

#include "platform/files.h"
#include "state/context.h"

namespace zeklor {

inline constexpr const char* kJobLockName = "zeklor_upd.lock";

// The lock file of the run's target.
std::string target_lock_path(const std::string& target, bool selective);

// Takes the run's lock on its target into ctx.target_lock, unless it holds it already. Once
// it is taken, the temporary files that dead runs left beside the target (or beside the
// update files) are deleted: no live run can be writing them. Busy when another run holds
// it; Failed when the lock file cannot be created, opened or locked (ctx.target_lock.reason()
// says why): the run then writes nothing. A selective run first finishes a publish that a
// killed run left cut (finish_cut_publish).
FileLock::Outcome claim_target(Context& ctx, bool selective);

}  // namespace zeklor
