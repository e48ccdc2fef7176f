#include "output/interface_file.h"

#include <array>
#include <cassert>

namespace zeklor {

namespace {

// The bytes a value cannot hold in a record: the control characters but TAB (0x00-0x08,
// 0x0A-0x1F and 0x7F). CR and LF would end the line inside a record, the others are no
// text a terminal shows. Each is written as one blank, so that the field keeps its width.
constexpr std::array<bool, 256> kWrittenAsBlank = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = byte != '\t';
    table[0x7f] = true;
    return table;
}();

}  // namespace

void format_record(const RecordLayout& layout, std::initializer_list<std::string_view> values,
                   std::string& line) {
    assert(values.size() == layout.widths.size());
    const std::string_view* value = values.begin();
    for (std::size_t width : layout.widths) {
        // One read of the value; only a value that holds such a byte is rewritten.
        bool blanks = false;
        for (char c : *value) blanks |= kWrittenAsBlank[static_cast<unsigned char>(c)];
        const std::size_t at = line.size();
        line.append(*value);
        if (blanks) {
            for (std::size_t i = at; i < line.size(); ++i) {
                if (kWrittenAsBlank[static_cast<unsigned char>(line[i])]) line[i] = ' ';
            }
        }
        if (value->size() < width) line.append(width - value->size(), ' ');
        ++value;
    }
    line.append("x\r\n");
}

InterfaceFile::~InterfaceFile() { close(); }

bool InterfaceFile::open(const std::string& path, const char* mode) {
    close();
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr) return false;
    path_ = path;
    write_failed_ = false;
    return true;
}

bool InterfaceFile::open_new(const std::string& path) {
    std::remove(path.c_str());
    return open(path, "wb");
}

bool InterfaceFile::open_append(const std::string& path) { return open(path, "ab"); }

void InterfaceFile::write(const RecordLayout& layout,
                          std::initializer_list<std::string_view> values) {
    line_.clear();
    format_record(layout, values, line_);
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size()) write_failed_ = true;
}

bool InterfaceFile::close() {
    if (file_ == nullptr) return true;
    bool ok = !write_failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace zeklor
