#include "output/interface_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"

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

void format_record(const RecordLayout& layout, std::span<const std::string_view> values,
                   std::string& line) {
    assert(values.size() == layout.widths.size());
    const std::string_view* value = values.data();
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
    temporary += '.';
    temporary += std::to_string(process_id());
    temporary += ".tmp";
    return temporary;
}

namespace {

// "<name>.tmp" or "<name>.<digits>.tmp".
bool is_temporary_of(std::string_view entry, std::string_view name) {
    if (!entry.starts_with(name) || !entry.ends_with(".tmp")) return false;
    std::string_view middle = entry.substr(name.size(), entry.size() - name.size() - 4);
    if (middle.empty()) return true;
    if (middle.size() < 2 || middle.front() != '.') return false;
    middle.remove_prefix(1);
    return std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_file_or_link(const std::filesystem::file_status& status) {
    return std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status);
}

}  // namespace

void remove_leftover_temporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (is_temporary_of(it->path().filename().string(), name) &&
            is_file_or_link(it->symlink_status(error))) {
            leftovers.push_back(it->path());
        }
    }
    for (const std::filesystem::path& leftover : leftovers) {
        std::filesystem::remove(leftover, error);
    }
}

bool remove_file(const std::string& path, std::string* reason) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (!std::filesystem::exists(status)) return true;
    if (!is_file_or_link(status)) {
        if (reason != nullptr) *reason = std::string(odd_file_kind(path)) + " steht dort";
        return false;
    }
    const bool removed = std::filesystem::remove(path, error);
    const std::string why = removed || !error ? std::string() : last_failure_reason();
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return true;
    if (reason != nullptr) *reason = why.empty() ? "Datei besteht weiter" : why;
    return false;
}

const char* odd_file_kind(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    using std::filesystem::file_type;
    switch (status.type()) {
        case file_type::not_found:
        case file_type::none:
        case file_type::regular:
        case file_type::symlink:
            return nullptr;
        case file_type::directory:
            return "ein Verzeichnis";
        case file_type::fifo:
            return "eine benannte Pipe (FIFO)";
        case file_type::character:
            return "ein zeichenorientiertes Geraet";
        case file_type::block:
            return "ein blockorientiertes Geraet";
        case file_type::socket:
            return "ein Socket";
        default:
            return "keine gewoehnliche Datei";
    }
}

InterfaceFile::~InterfaceFile() {
    discard();
}

bool InterfaceFile::open(std::FILE* file) {
    file_ = file;
    if (file_ == nullptr) {
        failure_ = last_failure_reason();
        return false;
    }
    write_failed_ = false;
    records_ = 0;
    return true;
}

bool InterfaceFile::open_new(const std::string& path) {
    discard();
    std::string temporary = temporary_path(path);
    failure_.clear();
    if (!remove_file(path, &failure_) || !remove_file(temporary, &failure_)) return false;
    if (!open(create_new_file(temporary))) return false;
    path_ = path;
    temporary_ = std::move(temporary);
    return true;
}

bool InterfaceFile::open_append(const std::string& path) {
    discard();
    failure_.clear();
    if (!open(std::fopen(path.c_str(), "ab"))) return false;
    path_ = path;
    temporary_.clear();
    return true;
}

void InterfaceFile::write(const RecordLayout& layout,
                          std::initializer_list<std::string_view> values) {
    line_.clear();
    format_record(layout, values, line_);
    write_line(line_);
}

void InterfaceFile::write_line(std::string_view line) {
    if (recorded_ != nullptr) recorded_->emplace_back(line);
    ++records_;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() && !write_failed_) {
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
