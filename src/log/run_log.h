// The run log: every progress and error text of the tool goes through LogMessage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_format.h"
#include "platform/files.h"

namespace zeklor {

class RunLog {
  public:
    static constexpr std::size_t kMessageCapacity = 512;  // a text has at most 511 characters
    static constexpr long kSizeLimit = 10'485'760;        // rotated when a write passes it

    // `debug` is the run's debug flag: while it is set, texts go to standard output.
    RunLog(const bool& debug, FileSystem& fs) : debug_(debug), fs_(fs) {}

    // Fixed once at start-up, before anything is logged.
    void set_paths(std::string log_path, std::string old_path);
    const std::string& log_path() const { return log_path_; }
    const std::string& old_path() const { return old_path_; }

    // Appends "<yyyy-mm-dd hh:mi:ss> <text>\r\n" to the log, rotating it past the size limit;
    // in debug mode prints the text and a line feed instead. The log is opened without
    // following a link and only when it is a regular file; a line is written whole or not at
    // all. Failures are said once on standard error. The text is written as it stands: it
    // is one of the tool's own texts.
    void LogMessage(std::string_view text);

    // Formats like printf into the message buffer (cut to 511 characters), then logs it.
    // `format` is the message's own text and is kept as it stands; every value is shown as
    // `printable` shows it, so that no value can end the line or forge another one. Texts
    // from outside the tool reach the log only this way, never composed into a text for
    // LogMessage.
    template <typename... Args>
    void logf(const char* format, const Args&... args) {
        const std::array<LogArg, sizeof...(Args)> values{LogArg(args)...};
        LogMessage(format_log_text(kMessageCapacity, format, values));
    }

    // Logs as logf does a text that says why the run cannot go on: it becomes the run's cause,
    // which a run that does not end with 0 shows on standard error before its closing line.
    template <typename... Args>
    void logf_cause(const char* format, const Args&... args) {
        const std::array<LogArg, sizeof...(Args)> values{LogArg(args)...};
        std::string text = format_log_text(kMessageCapacity, format, values);
        LogMessage(text);
        cause_ = std::move(text);
    }
    // Logs as logf does the reason of the text logged just before it (the driver's
    // diagnostics, the system's reason of a file failure): the cause becomes both, joined by
    // "; ".
    template <typename... Args>
    void logf_reason(const char* format, const Args&... args) {
        const std::array<LogArg, sizeof...(Args)> values{LogArg(args)...};
        std::string text = format_log_text(kMessageCapacity, format, values);
        std::string cause = last_text_.empty() ? text : last_text_ + "; " + text;
        LogMessage(text);
        cause_ = std::move(cause);
    }
    // The cause noted last (empty when none is), and its end, as an attempt begins afresh.
    const std::string& cause() const { return cause_; }
    void clear_cause() { cause_.clear(); }
    // Whether a message of this run could not be written to the log (said on standard error).
    bool unwritable() const { return log_failure_reported_; }

    // One line on standard error, "zeklor: " and the text formatted as logf formats it, for
    // what its operator must see even where the log is not read or cannot be written (a run
    // that ends with 99, a log that cannot be written). Not in debug mode, whose messages
    // are on the console already.
    template <typename... Args>
    void alarm(const char* format, const Args&... args) {
        const std::array<LogArg, sizeof...(Args)> values{LogArg(args)...};
        write_alarm(format_log_text(kAlarmCapacity, format, values));
    }

    // Appends one line to the log as LogMessage does, but never rotates it and reports no
    // failure on standard error: false, with the system's reason in `reason`, when the line
    // could not be written.
    bool append_line(std::string_view text, std::string& reason);

    // The log's path as a whole path (for texts that a reader in another directory reads).
    std::string shown_log_path() const;

    // Seams for tests.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    std::FILE* alarm_stream = stderr;
    // While set, the texts are collected here instead of being logged (a setup check shows
    // them on its own lines).
    std::vector<std::string>* capture = nullptr;

    static constexpr std::size_t kAlarmCapacity = 1024;

  private:
    // How often the rotation asks for the lock of the log (5 ms apart) while another run
    // rotates it; then it leaves the rotation to that run.
    static constexpr int kRotationLockTries = 200;

    void write_alarm(const std::string& text);
    // Opens the log for appending; kNoFile, with the reason, when it cannot be opened or is
    // no regular file.
    FileHandle open_log(std::string& reason);
    // Writes the stamped line to the open log; false (with the reason) when it failed. The
    // part of a line that a short write left is cut off again.
    bool write_line(FileHandle file, std::string_view text, std::string& reason);
    // Renames the log (open as `file`, past the limit) onto the old log, unless another run
    // has just done so.
    void rotate(FileHandle file);
    // The first failure of the log in this run, once, on standard error.
    void log_unwritable(const char* what, const std::string& reason);

    const bool& debug_;
    FileSystem& fs_;
    bool log_failure_reported_ = false;
    bool torn_ = false;      // the last line is cut in the file and could not be undone
    std::string last_text_;  // the text logged last
    std::string cause_;
    std::string log_path_;
    std::string old_path_;
};

// The log paths relative to the working directory.
std::string default_log_path();
std::string default_old_log_path();

}  // namespace zeklor
