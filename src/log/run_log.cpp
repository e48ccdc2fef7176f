#include "log/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "util/text.h"

namespace zeklor {

namespace fs = std::filesystem;

std::string default_log_path() {
    return (fs::path("..") / ".." / "Quorvalis_php" / "log" / "zeklor.log").string();
}

std::string default_old_log_path() {
    return (fs::path("..") / ".." / "Quorvalis_php" / "log" / "zeklor.old").string();
}

void RunLog::set_paths(std::string log_path, std::string old_path) {
    log_path_ = std::move(log_path);
    old_path_ = std::move(old_path);
}

bool RunLog::write_line(FileHandle file, std::string_view text, std::string& reason) {
    std::time_t now = clock();
    const std::tm local = local_time(now);
    char line[556];
    std::size_t n = 0;
    // A line a full disk cut that could not be undone is ended first, so that this one
    // stands on a line of its own.
    if (torn_) {
        line[n++] = '\r';
        line[n++] = '\n';
    }
    n += std::strftime(line + n, sizeof line - n, "%Y-%m-%d %H:%M:%S ", &local);
    std::size_t room = sizeof line - n - 2;
    std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, line + n);
    n += length;
    line[n++] = '\r';
    line[n++] = '\n';
    std::size_t written = 0;
    if (write_all(fs_, file, std::string_view(line, n), &written)) {
        torn_ = false;
        return true;
    }
    reason = last_failure_reason();
    if (written > 0) {
        // The part of the line that reached the file is its last bytes: cut them off again.
        FileStatus status{};
        const bool undone = fs_.status(file, status) &&
                            status.size >= static_cast<long long>(written) &&
                            fs_.truncate(file, status.size - static_cast<long long>(written));
        torn_ = !undone;
    }
    return false;
}

FileHandle RunLog::open_log(std::string& reason) {
    const FileHandle file = fs_.open_append(log_path_);
    if (file != kNoFile) return file;
    reason = last_failure_reason();
    FileStatus at{};
    if (fs_.path_status(log_path_, at)) {
        if (at.kind == FileKind::Link) reason = "ist ein symbolischer Link, keine Datei";
        if (const char* kind = odd_kind_text(at.kind)) {
            reason = std::string("ist ") + kind + ", keine Datei";
        }
    }
    return kNoFile;
}

void RunLog::rotate(FileHandle file) {
    // One run at a time rotates; under the lock it looks at the file again: when the name
    // no longer leads to it, or it is short again, another run has just rotated it.
    if (fs_.lock(file, kRotationLockTries) != LockOutcome::Locked) return;
    FileStatus opened{}, named{};
    if (fs_.status(file, opened) && opened.size > kSizeLimit && fs_.path_status(log_path_, named) &&
        named.same_file(opened)) {
        // The rename puts the log in the old one's place in one step.
        if (!fs_.rename(log_path_, old_path_)) {
            log_unwritable("kann nicht rotiert werden", last_failure_reason());
        } else {
            std::string reason;
            const FileHandle fresh = open_log(reason);
            if (fresh == kNoFile) {
                log_unwritable("kann nach der Rotation nicht geoeffnet werden", reason);
            } else {
                fs_.close(fresh);
            }
        }
    }
    fs_.unlock(file);
}

std::string RunLog::shown_log_path() const {
    std::error_code error;
    fs::path whole = fs::absolute(fs::path(log_path_), error);
    if (error) return log_path_;
    return whole.lexically_normal().string();
}

void RunLog::write_alarm(const std::string& text) {
    if (debug_ || alarm_stream == nullptr) return;
    std::fputs("zeklor: ", alarm_stream);
    std::fwrite(text.data(), 1, text.size(), alarm_stream);
    std::fputc('\n', alarm_stream);
    std::fflush(alarm_stream);
}

void RunLog::log_unwritable(const char* what, const std::string& reason) {
    if (log_failure_reported_) return;
    log_failure_reported_ = true;
    alarm("Protokoll %s %s: %s", shown_log_path().c_str(), what, reason.c_str());
}

bool RunLog::append_line(std::string_view text, std::string& reason) {
    if (text.size() >= kMessageCapacity) text = text.substr(0, kMessageCapacity - 1);
    const FileHandle file = open_log(reason);
    if (file == kNoFile) return false;
    bool written = write_line(file, text, reason);
    if (!fs_.close(file) && written) {
        reason = last_failure_reason();
        written = false;
    }
    return written;
}

void RunLog::LogMessage(std::string_view text) {
    if (text.size() >= kMessageCapacity) text = text.substr(0, kMessageCapacity - 1);
    last_text_.assign(text);
    if (capture != nullptr) {
        capture->emplace_back(text);
        return;
    }
    if (debug_) {
        // A console that is gone (a closed pipe) only loses the text.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    std::string reason;
    const FileHandle file = open_log(reason);
    if (file == kNoFile) {
        log_unwritable("kann nicht geoeffnet werden", reason);
        return;
    }
    if (!write_line(file, text, reason)) log_unwritable("kann nicht geschrieben werden", reason);
    FileStatus status{};
    if (fs_.status(file, status) && status.size > kSizeLimit) rotate(file);
    if (!fs_.close(file)) log_unwritable("kann nicht geschrieben werden", last_failure_reason());
}

}  // namespace zeklor
