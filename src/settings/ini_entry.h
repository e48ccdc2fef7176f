// Inside the settings reader: lines and entries of the settings file, exposed for tests.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace zeklor {

inline constexpr std::size_t kGroupLineLimit = 198;
inline constexpr std::size_t kValueLineLimit = 398;
inline constexpr std::size_t kIniFieldLimit = 200;

struct IniEntry {
    std::string group;
    int number = 0;
    std::string key;
    std::string value;
};

// The next line without its line end, cut to `limit` characters; false when the input
// has no byte left. Exceptions of the stream buffer (read errors) pass through.
bool read_settings_line(std::streambuf& in, std::size_t limit, std::string& line);

std::string parse_group_line(std::string_view line);
// Number, key and value of a value line; the group stays empty.
IniEntry parse_value_line(std::string_view line);

// The next group line and value line; false when fewer than two lines are left.
bool read_ini_entry(std::streambuf& in, IniEntry& entry);

}  // namespace zeklor
