// Reader of the suite's settings file: entries of a group line and a value line.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace zeklor {

// Position of the n-th occurrence of `c` in `text`; of the last one when there are fewer
// than n; -1 when there is none.
int FindNthChar(std::string_view text, char c, int n);

// `length` characters of `text` from `start` (0 meaning the rest of the text), clamped to
// the text.
std::string SubStr(std::string_view text, int start, int length);

// The stored (encrypted) value of the first entry whose group, key or number matches (any
// one is enough), or why there is none.
struct IniLookup {
    enum class Status { Found, Absent, Unreadable };
    Status status = Status::Absent;
    std::string stored;  // the value as the file holds it
    std::string reason;  // Unreadable: the system's reason
};
// Settings files hold a few entries; one longer than this is no settings file.
inline constexpr std::size_t kSettingsFileLimit = 1024 * 1024;
IniLookup FindIniEntry(std::string_view group, std::string_view key, int number,
                       const std::string& path, FileSystem& fs = real_file_system());

// The decrypted value of the first entry whose group, key or number matches (any one is
// enough); empty when the file cannot be read or no entry matches.
std::string ReadIniValue(std::string_view group, std::string_view key, int number,
                         const std::string& path, std::string_view credential_key);

}  // namespace zeklor
