#include "output/interface_file.h"

#include <cassert>

namespace zeklor {

void format_record(const RecordLayout& layout, std::initializer_list<std::string_view> values,
                   std::string& line) {
    assert(values.size() == layout.widths.size());
    const std::string_view* value = values.begin();
    for (std::size_t width : layout.widths) {
        line.append(*value);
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
