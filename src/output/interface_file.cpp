#include "output/interface_file.h"

#include <array>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"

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

std::string temporary_path(std::string_view path) {
    std::string temporary(path);
    temporary += ".tmp";
    return temporary;
}

bool remove_file(const std::string& path, std::string* reason) {
    const bool removed = std::remove(path.c_str()) == 0;
    const std::string why = removed ? std::string() : last_failure_reason();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return true;
    if (reason != nullptr) *reason = why.empty() ? "Datei besteht weiter" : why;
    return false;
}

InterfaceFile::~InterfaceFile() { discard(); }

bool InterfaceFile::open(const std::string& written, const char* mode) {
    discard();
    failure_.clear();
    file_ = std::fopen(written.c_str(), mode);
    if (file_ == nullptr) {
        failure_ = last_failure_reason();
        return false;
    }
    write_failed_ = false;
    return true;
}

bool InterfaceFile::open_new(const std::string& path) {
    discard();
    std::string temporary = temporary_path(path);
    failure_.clear();
    if (!remove_file(path, &failure_) || !remove_file(temporary, &failure_)) return false;
    if (!open(temporary, "wb")) return false;
    path_ = path;
    temporary_ = std::move(temporary);
    return true;
}

bool InterfaceFile::open_append(const std::string& path) {
    if (!open(path, "ab")) return false;
    path_ = path;
    temporary_.clear();
    return true;
}

void InterfaceFile::write(const RecordLayout& layout,
                          std::initializer_list<std::string_view> values) {
    line_.clear();
    format_record(layout, values, line_);
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() && !write_failed_) {
        write_failed_ = true;
        failure_ = last_failure_reason();
    }
}

bool InterfaceFile::end_file() {
    bool ok = !write_failed_;
    if (ok && (std::fflush(file_) != 0 || std::ferror(file_))) {
        ok = false;
        failure_ = last_failure_reason();
    }
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        failure_ = last_failure_reason();
    }
    file_ = nullptr;
    return ok;
}

bool InterfaceFile::close() {
    if (file_ == nullptr) return true;
    bool ok = end_file();
    if (temporary_.empty()) return ok;
    if (ok && !replace_file(temporary_, path_)) {
        ok = false;
        failure_ = last_failure_reason();
    }
    if (!ok) std::remove(temporary_.c_str());
    temporary_.clear();
    return ok;
}

bool InterfaceFile::discard() {
    if (file_ == nullptr) return true;
    bool ok = end_file();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
    return ok;
}

}  // namespace zeklor
