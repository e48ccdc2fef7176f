// Reader of the settings file.
//
// Decisions where the file format leaves room:
// - A line ends at LF; one CR right before the LF, or right before the end of the file,
//   belongs to the line end. Any other byte, NUL and bytes above 0x7F included, is part of
//   the line and compared byte for byte.
// - A last line without a line end is still a line.
// - An over-long line is still one line: what lies beyond 198 characters (group line) or
//   398 characters (value line) is dropped, so it cannot spill into the next line or shift
//   the pairing of group and value lines.
// - A field exists only between its two separators: a group line with fewer than two ";"
//   has an empty group, and a value line with fewer than two ";" has an empty key and an
//   empty value. Its number is read from the text before the first ";" (the whole line
//   when there is none).
// - The number is read like atoi (leading C blanks, an optional sign, decimal digits, the
//   rest ignored; no digits give 0) but clamped to the range of int on overflow.
// - Group, key and value are cut to 200 characters.
// - Only a regular file is read (a link to one too), at most kSettingsFileLimit bytes of it:
//   a named pipe, a device or a file beyond that is unreadable, and said so.
// - FindNthChar with n below 1 finds nothing (-1). SubStr clamps a negative start to 0
//   and gives an empty text for a negative length.
#include "settings/ini_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <sstream>

#include "platform/errors.h"
#include "platform/files.h"
#include "settings/cipher.h"
#include "settings/ini_entry.h"

namespace zeklor {
namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int leading_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Capped one above INT_MAX so that INT_MIN stays reachable and nothing overflows.
    constexpr std::int64_t kCap = std::int64_t{INT_MAX} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
    }
    if (negative) return static_cast<int>(-magnitude);
    return static_cast<int>(std::min(magnitude, std::int64_t{INT_MAX}));
}

std::string field(std::string_view text) {
    return std::string(text.substr(0, kIniFieldLimit));
}

}  // namespace

int FindNthChar(std::string_view text, char c, int n) {
    if (n < 1) return -1;
    const std::size_t searchable = std::min(text.size(), std::size_t{INT_MAX});
    int found = -1;
    int count = 0;
    for (std::size_t i = 0; i < searchable && count < n; ++i) {
        if (text[i] == c) {
            found = static_cast<int>(i);
            ++count;
        }
    }
    return found;
}

std::string SubStr(std::string_view text, int start, int length) {
    if (length < 0) return {};
    const std::size_t from = std::min(text.size(), static_cast<std::size_t>(std::max(start, 0)));
    const std::string_view rest = text.substr(from);
    if (length == 0) return std::string(rest);
    return std::string(rest.substr(0, static_cast<std::size_t>(length)));
}

bool read_settings_line(std::streambuf& in, std::size_t limit, std::string& line) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    std::size_t length = 0;
    bool any = false;
    bool last_was_cr = false;
    for (int c = in.sbumpc(); c != Traits::eof(); c = in.sbumpc()) {
        any = true;
        if (c == '\n') break;
        if (length < limit) line.push_back(Traits::to_char_type(c));
        ++length;
        last_was_cr = c == '\r';
    }
    // A CR beyond the limit was never kept.
    if (last_was_cr && length <= limit) line.pop_back();
    return any;
}

std::string parse_group_line(std::string_view line) {
    const std::size_t first = line.find(';');
    if (first == std::string_view::npos) return {};
    const std::size_t second = line.find(';', first + 1);
    if (second == std::string_view::npos) return {};
    return field(line.substr(first + 1, second - first - 1));
}

IniEntry parse_value_line(std::string_view line) {
    IniEntry entry;
    const std::size_t first = line.find(';');
    entry.number = leading_int(line.substr(0, first));
    if (first == std::string_view::npos) return entry;
    const std::size_t second = line.find(';', first + 1);
    if (second == std::string_view::npos) return entry;
    entry.key = field(line.substr(first + 1, second - first - 1));
    entry.value = field(line.substr(second + 1));
    return entry;
}

bool read_ini_entry(std::streambuf& in, IniEntry& entry) {
    std::string group_line;
    std::string value_line;
    if (!read_settings_line(in, kGroupLineLimit, group_line)) return false;
    if (!read_settings_line(in, kValueLineLimit, value_line)) return false;
    entry = parse_value_line(value_line);
    entry.group = parse_group_line(group_line);
    return true;
}

IniLookup FindIniEntry(std::string_view group, std::string_view key, int number,
                       const std::string& path, FileSystem& fs) {
    IniLookup lookup;
    std::string content;
    if (!read_whole_file(fs, path, kSettingsFileLimit, content, lookup.reason)) {
        lookup.status = IniLookup::Status::Unreadable;
        return lookup;
    }
    std::stringbuf file(std::move(content), std::ios::in);
    IniEntry entry;
    while (read_ini_entry(file, entry)) {
        if (entry.group == group || entry.key == key || entry.number == number) {
            lookup.status = IniLookup::Status::Found;
            lookup.stored = std::move(entry.value);
            return lookup;
        }
    }
    return lookup;
}

std::string ReadIniValue(std::string_view group, std::string_view key, int number,
                         const std::string& path, std::string_view credential_key) {
    IniLookup lookup = FindIniEntry(group, key, number, path);
    if (lookup.status != IniLookup::Status::Found) return {};
    return decrypt_value(lookup.stored, credential_key);
}

}  // namespace zeklor
