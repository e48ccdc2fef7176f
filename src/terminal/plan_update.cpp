/*
 * Runs a body that fills one control area's update file and, within an active job, replays the
 * lines kept from an earlier fill instead of running the body again.
 */
#include "terminal/plan_update.h"

#include <string>

namespace zeklor {

ExportResult run_plan_update(Context& ctx, const PlanUpdate& update, std::string_view control_area,
                             const Body& body) {
    std::string path;
    if (!open_update_target(ctx, update.file, update.texts, path)) {
        return kNotOpened;
    }
    if (update.progress_always || ctx.state.debug) {
        ctx.log.logf(update.texts.starting, path.c_str(), std::string(control_area).c_str());
    }
    JobReads& job = ctx.state.job_reads;
    if (!job.active) return finish_update_target(ctx, path, update.texts, body(ctx));
    auto& kept = job.plan_records[update.file.index];
    if (auto it = kept.find(control_area); it != kept.end()) {
        for (const std::string& line : it->second) ctx.out.write_line(line);
        return finish_update_target(ctx, path, update.texts, BodyResult::Written);
    }
    PlanLines lines;
    ctx.out.record_lines(&lines);
    const BodyResult result = body(ctx);
    ctx.out.record_lines(nullptr);
    // Only a read that ended as Written is kept: replaying a failed one would pass off partial
    // data as the area's full set.
    if (result == BodyResult::Written) kept.emplace(std::string(control_area), std::move(lines));
    return finish_update_target(ctx, path, update.texts, result);
}

}  // namespace zeklor
