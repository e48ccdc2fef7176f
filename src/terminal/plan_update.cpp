#include "terminal/plan_update.h"

#include <string>

namespace zeklor {

int run_plan_update(Context& ctx, const PlanUpdate& update, std::string_view control_area,
                    const Body& body) {
    std::string path;
    if (!open_update_target(ctx, update.file, update.texts, path)) {
        return kNotOpened;
    }
    if (update.progress_always || ctx.state.debug) {
        ctx.log.logf(update.texts.starting, path.c_str(), std::string(control_area).c_str());
    }
    return finish_update_target(ctx, path, update.texts, body(ctx));
}

}  // namespace zeklor
