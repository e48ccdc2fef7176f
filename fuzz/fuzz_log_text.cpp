// The formatting of a log text on an arbitrary format and arbitrary values (the input split
// at NUL bytes: the format, then texts; the input's length and first byte as numbers). The
// text never passes its capacity, and every control character in it is one of the format's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/log_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size && parts.size() < 8; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<zeklor::LogArg> args;
    args.emplace_back(static_cast<long>(size));
    for (std::size_t i = 1; i < parts.size(); ++i) args.emplace_back(parts[i]);
    args.emplace_back(size > 0 ? static_cast<int>(data[0]) : -1);
    args.emplace_back(static_cast<double>(size) / 3);

    const std::string& format = parts[0];
    std::string text = zeklor::format_log_text(64, format.c_str(), args);
    if (text.size() > 63) __builtin_trap();
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7f) && format.find(c) == std::string::npos) __builtin_trap();
    }
    return 0;
}
