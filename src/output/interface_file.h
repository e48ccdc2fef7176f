// Interface files: fixed-width records, each field left-aligned and padded with blanks to
// its width (never cut), then "x", carriage return and line feed; a value's control
// characters but TAB are written as blanks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zeklor {

// A record is its list of widths.
struct RecordLayout {
    std::span<const std::size_t> widths;
    constexpr std::size_t width_sum() const {
        std::size_t sum = 0;
        for (std::size_t w : widths) sum += w;
        return sum;
    }
    // Bytes of a record whose values all fit: fields, "x", CR, LF.
    constexpr std::size_t line_length() const { return width_sum() + 3; }
};

// Appends one formatted record to `line` (padded fields, "x", CR LF). A control character
// in a value (any byte below 0x20 but TAB, and 0x7F) is written as one blank: a record is
// always one line, and a value keeps its length; every other byte is written as it stands.
void format_record(const RecordLayout& layout, std::initializer_list<std::string_view> values,
                   std::string& line);

class InterfaceFile {
public:
    InterfaceFile() = default;
    ~InterfaceFile();
    InterfaceFile(const InterfaceFile&) = delete;
    InterfaceFile& operator=(const InterfaceFile&) = delete;

    // Deletes the file at `path` (a missing file is fine) and creates it empty.
    bool open_new(const std::string& path);
    // Opens `path` for appending, creating it when missing.
    bool open_append(const std::string& path);
    void write(const RecordLayout& layout, std::initializer_list<std::string_view> values);
    // false when a write or the close itself failed.
    bool close();
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    bool open(const std::string& path, const char* mode);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string line_;
    bool write_failed_ = false;
};

}  // namespace zeklor
