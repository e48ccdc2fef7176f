#include "frame/target_lock.h"

#include "frame/update_file.h"
#include "output/interface_file.h"

namespace zeklor {

std::string target_lock_path(const std::string& target, bool selective) {
    return selective ? update_file_path(target, kJobLockName) : target + ".lock";
}

FileLock::Outcome claim_target(Context& ctx, bool selective) {
    if (ctx.target_lock.locked()) return FileLock::Outcome::Locked;
    const std::string& target = ctx.state.target_path;
    const FileLock::Outcome outcome = ctx.target_lock.lock(target_lock_path(target, selective));
    if (outcome != FileLock::Outcome::Locked) return outcome;
    if (selective) {
        if (finish_cut_publish(ctx.fs, target)) {
            ctx.log.logf(
                "Die Update-Dateien in %s, deren Umbenennung ein abgebrochener Lauf begonnen "
                "hatte, wurden fertig umbenannt.",
                target.c_str());
        }
        for (const UpdateFile& file : kUpdateFiles) {
            remove_leftover_temporaries(ctx.fs, update_file_path(target, file.name));
        }
    } else {
        remove_leftover_temporaries(ctx.fs, target);
    }
    return outcome;
}

}  // namespace zeklor
