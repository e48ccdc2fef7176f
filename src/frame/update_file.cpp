#include "frame/update_file.h"

#include <algorithm>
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

namespace {

std::string job_file_path(const Context& ctx, const UpdateFile& file) {
    return update_file_path(ctx.state.target_path, file.name);
}

// The set-aside file of `path` in the running job, if any.
std::vector<PendingFile>::iterator pending_of(Context& ctx, const std::string& path) {
    return std::find_if(ctx.job_files.begin(), ctx.job_files.end(),
                        [&](const PendingFile& file) { return file.path == path; });
}

// Closes the job's set-aside files and deletes them.
void drop_job_files(Context& ctx) {
    for (PendingFile& file : ctx.job_files) {
        std::string reason;
        close_pending(ctx.fs, file, reason);
        ctx.fs.remove(file.temporary);
    }
    ctx.job_files.clear();
}

}  // namespace

bool open_update_file(Context& ctx, const std::string& path, bool& first_write) {
    auto pending = pending_of(ctx, path);
    if (!first_write && pending != ctx.job_files.end()) {
        ctx.out.resume(std::move(*pending));
        ctx.job_files.erase(pending);
        return true;
    }
    if (pending != ctx.job_files.end()) {
        std::string reason;
        close_pending(ctx.fs, *pending, reason);
        ctx.fs.remove(pending->temporary);
        ctx.job_files.erase(pending);
    }
    const bool opened = ctx.out.open_new(path);
    if (opened) first_write = false;
    return opened;
}

namespace {

constexpr std::string_view kNoteEnd = "ende";

// The update file whose temporary file `entry` names, or nullptr.
const UpdateFile* update_file_of_temporary(std::string_view entry) {
    for (const UpdateFile& file : kUpdateFiles) {
        const std::string_view name = file.name;
        // Only "<name>.<digits>.tmp": the name a run writes the file under.
        if (entry.size() > name.size() + 5 && is_temporary_of(entry, name)) return &file;
    }
    return nullptr;
}

std::string note_path(const std::string& folder) {
    return update_file_path(folder, kJobPublishNote);
}

// Writes the note of a publish: the temporary files' names, one a line, then the end mark.
bool write_publish_note(FileSystem& fs, const std::string& folder,
                        const std::vector<PendingFile>& files, std::string& reason) {
    const std::string path = note_path(folder);
    if (!remove_file(fs, path, &reason)) return false;
    std::string text;
    for (const PendingFile& file : files) {
        text += std::filesystem::path(file.temporary).filename().string();
        text += '\n';
    }
    text += kNoteEnd;
    text += '\n';
    OwnedFile note(fs, fs.create_new(path));
    if (note.get() == kNoFile || !write_all(fs, note.get(), text) || !fs.sync(note.get())) {
        reason = last_failure_reason();
        note.reset();
        fs.remove(path);
        return false;
    }
    if (!fs.close(note.release())) {
        reason = last_failure_reason();
        fs.remove(path);
        return false;
    }
    return true;
}

}  // namespace

bool publish_job_files(FileSystem& fs, const std::string& folder,
                       const std::vector<PendingFile>& files, std::size_t& failed,
                       std::string& reason) {
    // With a single file there is nothing a cut publish could leave half done.
    const bool noted = files.size() > 1;
    if (noted && !write_publish_note(fs, folder, files, reason)) {
        failed = 0;
        return false;
    }
    const bool renamed = rename_pending(fs, files, failed, reason);
    if (!renamed) {
        // A rename that fails is no cut publish for a later run to finish: the files renamed
        // before go again, so that no update file of this job stands beside older ones.
        for (std::size_t i = 0; i < failed; ++i) fs.remove(files[i].path);
    }
    if (noted) fs.remove(note_path(folder));
    return renamed;
}

bool finish_cut_publish(FileSystem& fs, const std::string& folder) {
    const std::string path = note_path(folder);
    FileStatus at{};
    if (!fs.path_status(path, at) || at.kind == FileKind::Missing) return false;
    std::string text, reason;
    std::vector<PendingFile> files;
    // A note is read only when it is a regular file of a bounded length, as this tool writes.
    const bool read = at.kind == FileKind::Regular &&
                      read_whole_file(fs, path, kJobPublishNoteLimit, text, reason);
    bool whole = false;
    std::string_view rest = text;
    while (read && !rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line == kNoteEnd) {
            whole = rest.empty();
            break;
        }
        const UpdateFile* file = update_file_of_temporary(line);
        if (file == nullptr) break;
        PendingFile pending;
        pending.path = update_file_path(folder, file->name);
        pending.temporary = update_file_path(folder, line);
        FileStatus temporary{};
        // A temporary file already renamed is no longer there.
        if (fs.path_status(pending.temporary, temporary) && temporary.kind == FileKind::Regular) {
            pending.created = temporary;
            files.push_back(std::move(pending));
        }
    }
    bool finished = false;
    if (whole) {
        std::size_t failed = 0;
        finished = rename_pending(fs, files, failed, reason);
    }
    // A note cut short was written by a run killed before its first rename: its temporary
    // files go with the other leftovers, and the update files stand as they were.
    fs.remove(path);
    return finished && !files.empty();
}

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
    // Every file is written out, flushed to the disk and closed before the first rename.
    std::vector<PendingFile> files;
    for (const UpdateFile& file : kUpdateFiles) {
        auto pending = pending_of(ctx, job_file_path(ctx, file));
        if (pending == ctx.job_files.end()) continue;  // not written by the job
        files.push_back(std::move(*pending));
        ctx.job_files.erase(pending);
    }
    drop_job_files(ctx);  // none is left but those of the table
    std::string reason;
    std::size_t failed = files.size();
    bool ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string why;
        if (!close_pending(ctx.fs, files[i], why) && ok) {
            ok = false;
            failed = i;
            reason = why;
        }
    }
    // A stop before the renames leaves none of the job's files (run control logs it).
    const bool stopped = stop_request() != 0;
    if (ok && !stopped)
        ok = publish_job_files(ctx.fs, ctx.state.target_path, files, failed, reason);
    if (ok && !stopped) return true;
    if (!stopped) log_file_failure(ctx, kWriteFailedText, files[failed].path, reason);
    for (const PendingFile& file : files) ctx.fs.remove(file.temporary);
    return false;
}

void discard_update_job(Context& ctx) {
    drop_job_files(ctx);
    for (const UpdateFile& file : kUpdateFiles) {
        ctx.fs.remove(temporary_path(job_file_path(ctx, file)));
    }
}

bool open_update_target(Context& ctx, const UpdateFile& file, const FrameTexts& texts,
                        std::string& path) {
    path = update_file_path(ctx.state.target_path, file.name);
    if (open_update_file(ctx, path, ctx.state.first_write[file])) return true;
    log_file_failure(ctx, texts.open_failed, path, ctx.out.failure());
    return false;
}

namespace {

// Sets the open update file aside for the job's later rows and its publishing; false (logged)
// when records were lost on the way to the file.
bool set_aside(Context& ctx, const std::string& path, bool report = true) {
    PendingFile file;
    const bool written = ctx.out.park(file);
    ctx.job_files.push_back(std::move(file));
    if (!written && report) log_file_failure(ctx, kWriteFailedText, path, ctx.out.failure());
    return written;
}

}  // namespace

ExportResult finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                                  BodyResult result) {
    if (result == BodyResult::OpenFailed) {
        set_aside(ctx, path, false);
        return kQueryFailed;
    }
    if (stop_request() != 0) result = BodyResult::Failed;
    if (!set_aside(ctx, path)) {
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
