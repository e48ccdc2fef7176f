// The run log: every progress and error text of the tool goes through LogMessage.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace zeklor {

class RunLog {
public:
    static constexpr std::size_t kMessageCapacity = 512;  // a text has at most 511 characters
    static constexpr long kSizeLimit = 10'485'760;        // rotated when a write passes it

    // `debug` is the run's debug flag: while it is set, texts go to standard output.
    explicit RunLog(const bool& debug) : debug_(debug) {}

    // Fixed once at start-up, before anything is logged.
    void set_paths(std::string log_path, std::string old_path);
    const std::string& log_path() const { return log_path_; }
    const std::string& old_path() const { return old_path_; }

    // Appends "<yyyy-mm-dd hh:mi:ss> <text>\r\n" to the log, rotating it past the size limit;
    // in debug mode prints the text and a line feed instead. Failures are silent.
    void LogMessage(std::string_view text);

    // Formats like printf into the message buffer (cut to 511 characters), then logs it.
    void logf(const char* format, ...) ZEKLOR_PRINTF_FORMAT(2, 3);

    // Seams for tests.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

private:
    const bool& debug_;
    std::string log_path_;
    std::string old_path_;
};

// The log paths relative to the working directory.
std::string default_log_path();
std::string default_old_log_path();

}  // namespace zeklor
