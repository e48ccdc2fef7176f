/*
 * Appends each text with a timestamp to a log file, or prints it bare to standard output while the
 * debug flag is set. The file is opened and closed for each text, so set_paths must come before
 * the first one.
 */
#include "log/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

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

void RunLog::LogMessage(std::string_view text) {
    if (text.size() >= kMessageCapacity) text = text.substr(0, kMessageCapacity - 1);
    if (debug_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    std::FILE* file = std::fopen(log_path_.c_str(), "ab");
    if (file == nullptr) return;

    std::time_t now = clock();
    const std::tm local = local_time(now);
    char line[552];
    std::size_t n = std::strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S ", &local);
    // The timestamp takes 20 characters with a four-digit year, so 552 - 20 - 2 leaves 530, more
    // than the 511 a cut text can have.
    std::size_t room = sizeof line - n - 2;
    std::size_t length = std::min(text.size(), room);
    std::copy_n(text.data(), length, line + n);
    n += length;
    line[n++] = '\r';
    line[n++] = '\n';
    std::fwrite(line, 1, n, file);

    if (file_length(file) > kSizeLimit) {
        std::fclose(file);
        // On Windows rename fails when the target exists, so the previous old log has to go first.
        std::remove(old_path_.c_str());
        std::rename(log_path_.c_str(), old_path_.c_str());
        file = std::fopen(log_path_.c_str(), "ab");
        if (file == nullptr) return;
    }
    std::fclose(file);
}

}  // namespace zeklor
