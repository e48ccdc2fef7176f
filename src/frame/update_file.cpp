#include "frame/update_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stop.h"

namespace zeklor {

std::string update_file_path(std::string_view directory, std::string_view file_name) {
    std::string path(directory);
    path += "//";
    path += file_name;
    return path;
}

bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write) {
    const std::string temporary = temporary_path(path);
    std::string reason;
    if (first_write && (!remove_file(path, &reason) || !remove_file(temporary, &reason))) {
        file.note_failure(std::move(reason));
        return false;
    }
    bool opened = file.open_append(temporary);
    if (opened) first_write = false;
    return opened;
}

namespace {

std::string job_file_path(const Context& ctx, const UpdateFile& file) {
    return update_file_path(ctx.state.target_path, file.name);
}

}  // namespace

void begin_update_job(Context& ctx) {
    ProcessState& state = ctx.state;
    if (state.job_first_write) {
        state.first_write = *state.job_first_write;
    } else {
        state.job_first_write = state.first_write;
    }
    state.job_records = {};
    discard_update_job(ctx);
}

bool publish_update_job(Context& ctx) {
    std::vector<std::string> published;
    for (const UpdateFile& file : kUpdateFiles) {
        const std::string path = job_file_path(ctx, file);
        const std::string temporary = temporary_path(path);
        std::error_code error;
        if (!std::filesystem::exists(temporary, error)) continue;  // not written by the job
        // A stop before the last rename leaves none of the job's files (run control logs it).
        const bool stopped = stop_request() != 0;
        if (!stopped && replace_file(temporary, path)) {
            published.push_back(path);
            continue;
        }
        if (!stopped) {
            const std::string reason = last_failure_reason();
            log_file_failure(ctx, kWriteFailedText, path, reason);
        }
        for (const std::string& done : published) std::remove(done.c_str());
        discard_update_job(ctx);
        return false;
    }
    return true;
}

void discard_update_job(Context& ctx) {
    for (const UpdateFile& file : kUpdateFiles) {
        std::remove(temporary_path(job_file_path(ctx, file)).c_str());
    }
}

bool open_update_target(Context& ctx, const UpdateFile& file, const FrameTexts& texts,
                        std::string& path) {
    path = update_file_path(ctx.state.target_path, file.name);
    if (open_update_file(ctx.out, path, ctx.state.first_write[file])) return true;
    log_file_failure(ctx, texts.open_failed, path, ctx.out.failure());
    return false;
}

ExportResult finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                                  BodyResult result) {
    if (result == BodyResult::OpenFailed) {
        ctx.out.close();
        return kQueryFailed;
    }
    if (stop_request() != 0) result = BodyResult::Failed;
    if (!close_output(ctx, path)) {
        ctx.log.logf(texts.failed, path.c_str());
        return kNotOpened;
    }
    if (result == BodyResult::Failed) {
        ctx.log.logf(texts.failed, path.c_str());
        return kQueryFailed;
    }
    ctx.log.logf(texts.done, path.c_str());
    for (const UpdateFile& file : kUpdateFiles) {
        if (path.ends_with(std::string("//") + file.name)) {
            ctx.state.job_records[file.index] += ctx.out.records();
        }
    }
    return kWritten;
}

}  // namespace zeklor
