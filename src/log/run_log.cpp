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

bool RunLog::write_line(std::FILE* file, std::string_view text, std::string& reason) {
    std::time_t now = clock();
    const std::tm local = local_time(now);
    char line[552];
    std::size_t n = std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S ", &local);
    std::size_t room = sizeof line - n - 2;
    std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, line + n);
    n += length;
    line[n++] = '\r';
    line[n++] = '\n';
    if (std::fwrite(line, 1, n, file) != n || std::fflush(file) != 0) {
        reason = last_failure_reason();
        return false;
    }
    return true;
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
    std::FILE* file = std::fopen(log_path_.c_str(), "ab");
    if (file == nullptr) {
        reason = last_failure_reason();
        return false;
    }
    bool written = write_line(file, text, reason);
    if (std::fclose(file) != 0 && written) {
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
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    std::FILE* file = std::fopen(log_path_.c_str(), "ab");
    if (file == nullptr) {
        log_unwritable("kann nicht geoeffnet werden", last_failure_reason());
        return;
    }

    std::string reason;
    if (!write_line(file, text, reason)) log_unwritable("kann nicht geschrieben werden", reason);

    if (file_length(file) > kSizeLimit) {
        std::fclose(file);
        std::remove(old_path_.c_str());
        if (std::rename(log_path_.c_str(), old_path_.c_str()) != 0) {
            log_unwritable("kann nicht rotiert werden", last_failure_reason());
        }
        file = std::fopen(log_path_.c_str(), "ab");
        if (file == nullptr) {
            log_unwritable("kann nach der Rotation nicht geoeffnet werden", last_failure_reason());
            return;
        }
    }
    if (std::fclose(file) != 0)
        log_unwritable("kann nicht geschrieben werden", last_failure_reason());
}

}  // namespace zeklor
