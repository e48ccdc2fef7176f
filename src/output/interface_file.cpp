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

// "<name>.tmp" or "<name>.<digits>.tmp".
bool is_temporary_of(std::string_view entry, std::string_view name) {
    if (entry.size() < name.size() + 4 || !entry.starts_with(name) || !entry.ends_with(".tmp")) {
        return false;
    }
    std::string_view middle = entry.substr(name.size(), entry.size() - name.size() - 4);
    if (middle.empty()) return true;
    if (middle.size() < 2 || middle.front() != '.') return false;
    middle.remove_prefix(1);
    return std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Records are written out in pieces of this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

bool is_file_or_link(FileKind kind) {
    return kind == FileKind::Regular || kind == FileKind::Link;
}

}  // namespace

void remove_leftover_temporaries(FileSystem& fs, const std::string& path) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    const std::filesystem::path folder = directory_of(target);
    std::error_code error;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (is_temporary_of(it->path().filename().string(), name)) leftovers.push_back(it->path());
    }
    for (const std::filesystem::path& leftover : leftovers) {
        FileStatus status{};
        if (fs.path_status(leftover, status) && is_file_or_link(status.kind)) fs.remove(leftover);
    }
}

bool remove_file(FileSystem& fs, const std::string& path, std::string* reason) {
    FileStatus status{};
    if (fs.path_status(path, status) && status.kind == FileKind::Missing) return true;
    if (const char* kind = odd_kind_text(status.kind)) {
        if (reason != nullptr) *reason = std::string(kind) + " steht dort";
        return false;
    }
    const bool removed = fs.remove(path);
    const std::string why = removed ? std::string() : last_failure_reason();
    if (fs.path_status(path, status) && status.kind == FileKind::Missing) return true;
    if (reason != nullptr) *reason = why.empty() ? "Datei besteht weiter" : why;
    return false;
}

const char* odd_file_kind(FileSystem& fs, const std::string& path) {
    FileStatus status{};
    if (!fs.path_status(path, status)) return nullptr;
    return odd_kind_text(status.kind);
}

InterfaceFile::~InterfaceFile() {
    discard();
}

bool InterfaceFile::open_new(const std::string& path) {
    discard();
    failure_.clear();
    PendingFile file;
    file.path = path;
    file.temporary = temporary_path(path);
    // A temporary file of this process's number is one a dead run left (the run holds the
    // target's lock): it goes, a link there as itself.
    if (!remove_file(*fs_, file.temporary, &failure_)) return false;
    file.handle = fs_->create_new(file.temporary);
    if (file.handle == kNoFile || !fs_->status(file.handle, file.created)) {
        failure_ = last_failure_reason();
        if (file.handle != kNoFile) {
            fs_->close(file.handle);
            fs_->remove(file.temporary);
        }
        return false;
    }
    file_ = std::move(file);
    buffer_.clear();
    records_ = 0;
    return true;
}

void InterfaceFile::resume(PendingFile&& file) {
    discard();
    failure_ = file.failure;
    file_ = std::move(file);
    buffer_.clear();
    records_ = 0;
}

bool InterfaceFile::park(PendingFile& file) {
    const bool written = write_out();
    file_.failure = failure_;
    file = std::move(file_);
    file_ = PendingFile{};
    return written;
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
    buffer_.append(line);
    if (buffer_.size() >= kWriteChunk) write_out();
}

bool InterfaceFile::write_out() {
    if (!file_.write_failed && !buffer_.empty()) {
        std::size_t written = 0;
        const bool ok = write_all(*fs_, file_.handle, buffer_, &written);
        file_.written += static_cast<long long>(written);
        if (!ok) fail_with(last_failure_reason());
    }
    buffer_.clear();
    return !file_.write_failed;
}

void InterfaceFile::fail_with(std::string reason) {
    file_.write_failed = true;
    failure_ = std::move(reason);
    file_.failure = failure_;
}

FileMark InterfaceFile::mark() const {
    return FileMark{records_, file_.written + static_cast<long long>(buffer_.size())};
}

bool InterfaceFile::rewind(const FileMark& mark) {
    if (!is_open()) return false;
    const FileMark end = this->mark();
    assert(mark.records <= end.records && mark.bytes <= end.bytes);
    if (mark.records > end.records || mark.bytes > end.bytes || mark.bytes < 0) {
        fail_with("Ruecksetzpunkt hinter dem Dateiende");
        buffer_.clear();
        return false;
    }
    // The lines recorded since the mark (fewer when the recording began after it).
    if (recorded_ != nullptr) {
        const std::size_t taken_back = std::min(end.records - mark.records, recorded_->size());
        recorded_->resize(recorded_->size() - taken_back);
    }
    records_ = mark.records;
    if (file_.write_failed) {
        buffer_.clear();
        return false;
    }
    if (mark.bytes >= file_.written) {
        buffer_.resize(static_cast<std::size_t>(mark.bytes - file_.written));
        return true;
    }
    // Part of what follows the mark is in the file already: the file is cut back to it, and
    // the buffer (all after the mark) goes. The next write goes to the new end.
    buffer_.clear();
    if (!fs_->truncate(file_.handle, mark.bytes)) {
        fail_with(last_failure_reason());
        return false;
    }
    file_.written = mark.bytes;
    return true;
}

bool close_pending(FileSystem& fs, PendingFile& file, std::string& reason) {
    if (file.handle == kNoFile) return !file.write_failed;
    bool ok = !file.write_failed;
    if (!ok) reason = file.failure;
    // The data reach the disk before the file takes its name.
    if (ok && !fs.sync(file.handle)) {
        ok = false;
        reason = last_failure_reason();
    }
    if (!fs.close(file.handle) && ok) {
        ok = false;
        reason = last_failure_reason();
    }
    file.handle = kNoFile;
    return ok;
}

bool rename_pending(FileSystem& fs, const std::vector<PendingFile>& files, std::size_t& failed,
                    std::string& reason) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PendingFile& file = files[i];
        FileStatus now{};
        if (!fs.path_status(file.temporary, now) || !now.same_file(file.created)) {
            failed = i;
            reason = "die temporaere Datei " + file.temporary + " wurde ersetzt";
            return false;
        }
        if (!fs.rename(file.temporary, file.path)) {
            failed = i;
            reason = last_failure_reason();
            return false;
        }
    }
    // The renames are done; a directory that cannot be flushed (some file systems refuse it)
    // changes nothing about the files' data, which are on the disk already.
    if (!files.empty()) fs.sync_directory(directory_of(files.front().path));
    return true;
}

bool InterfaceFile::close() {
    if (!is_open()) return true;
    write_out();
    std::string reason;
    bool ok = close_pending(*fs_, file_, reason);
    std::size_t failed = 0;
    if (ok && !rename_pending(*fs_, {file_}, failed, reason)) ok = false;
    if (!ok) {
        failure_ = reason;
        fs_->remove(file_.temporary);
    }
    file_ = PendingFile{};
    return ok;
}

bool InterfaceFile::discard() {
    if (!is_open()) return true;
    write_out();
    bool ok = !file_.write_failed;
    if (!fs_->close(file_.handle) && ok) {
        ok = false;
        failure_ = last_failure_reason();
    }
    fs_->remove(file_.temporary);
    file_ = PendingFile{};
    return ok;
}

}  // namespace zeklor
