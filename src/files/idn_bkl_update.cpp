/*
 * Brackets the writing of a selective run's records: the caller opens the target, writes to
 * ctx.out, then passes its body result on to be turned into a return code.
 */
#include "files/idn_bkl_update.h"

#include "files/update_file.h"

namespace zeklor {

bool open_update_target(Context& ctx, std::string_view file_name, bool& first_write,
                        const FrameTexts& texts, std::string& path) {
    path = update_file_path(ctx.state.target_path, file_name);
    if (open_update_file(ctx.out, path, first_write)) return true;
    ctx.log.logf(texts.open_failed, path.c_str());
    return false;
}

int finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                         BodyResult result) {
    // Closed before the result is examined, so failed runs release the file too.
    ctx.out.close();
    switch (result) {
        // write_badges has already logged the cursor's opening error.
        case BodyResult::OpenFailed:
            return kQueryFailed;
        case BodyResult::Failed:
            ctx.log.logf(texts.failed, path.c_str());
            return kQueryFailed;
        case BodyResult::Written:
            break;
    }
    ctx.log.logf(texts.done, path.c_str());
    return kWritten;
}

}  // namespace zeklor
