#include "terminal/plan_update.h"

#include <string>

#include "files/update_file.h"

namespace zeklor {

int run_plan_update(Context& ctx, const PlanUpdate& update, std::string_view control_area,
                    const Body& body) {
    std::string path = update_file_path(ctx.state.target_path, update.file_name);
    if (!open_update_file(ctx.out, path, ctx.state.first_write.*update.first_write)) {
        ctx.log.logf(update.texts.open_failed, path.c_str());
        return kNotOpened;
    }
    if (update.progress_always || ctx.state.debug) {
        ctx.log.logf(update.texts.starting, path.c_str(), std::string(control_area).c_str());
    }
    BodyResult result = body(ctx);
    if (result == BodyResult::OpenFailed) {
        ctx.out.close();
        return kQueryFailed;
    }
    // Records lost on the way to the disk fail the update as they fail a whole file.
    if (!close_output(ctx, path)) {
        ctx.log.logf(update.texts.failed, path.c_str());
        return kNotOpened;
    }
    if (result == BodyResult::Failed) {
        ctx.log.logf(update.texts.failed, path.c_str());
        return kQueryFailed;
    }
    ctx.log.logf(update.texts.done, path.c_str());
    return kWritten;
}

}  // namespace zeklor
