// Interface files: fixed-width records, each field left-aligned and padded with blanks to
// its width (never cut), then "x", carriage return and line feed; a value's control
// characters but TAB are written as blanks.
//
// A new interface file is written under its temporary name beside the target and renamed onto
// the target only once it is complete, so that whatever ends the process on the way, the
// target is absent or whole, never cut or empty.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeklor {

// A record is its list of widths. Every value fits its field, as each comes from a field of
// that width, except in the one kind of field marked here.
struct RecordLayout {
    std::span<const std::size_t> widths;
    // The last field holds the decimal text of a signed 32-bit integer, written in full: a
    // text longer than the field's width moves the "x" to the right.
    bool last_field_whole_number = false;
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
void format_record(const RecordLayout& layout, std::span<const std::string_view> values,
                   std::string& line);
inline void format_record(const RecordLayout& layout,
                          std::initializer_list<std::string_view> values, std::string& line) {
    format_record(layout, std::span<const std::string_view>(values.begin(), values.size()), line);
}

// The name a file is written under until it is complete: its own name, the number of the
// process and ".tmp" ("mdt.imp.4711.tmp"), in the same directory, so that the last step is a
// rename on one file system and no run ever writes, renames or deletes another one's
// unfinished file. Only the tool uses such names; a peer that looks for "*.imp" never takes
// one for an interface file.
std::string temporary_path(std::string_view path);

// Deletes the temporary files that runs before this one left beside `path` (any process
// number, and the plain "<path>.tmp" of earlier versions). Only for a run that holds the
// lock of `path`: then no other live run can be writing one of them.
void remove_leftover_temporaries(const std::string& path);

// Deletes the file or symbolic link at `path`; true when none stands there afterwards (also
// when there was none), false when something is still there: a file that could not be
// deleted, or anything that is no file or link (a directory, a named pipe, a device, a
// socket), which is never deleted. With `reason` given, a false result puts the system's
// reason there (or what stands there).
bool remove_file(const std::string& path, std::string* reason = nullptr);

// What stands at `path` when it is neither missing, nor a regular file, nor a symbolic link:
// "ein Verzeichnis", "eine benannte Pipe (FIFO)", ... for the log; nullptr otherwise.
const char* odd_file_kind(const std::string& path);

class InterfaceFile {
  public:
    InterfaceFile() = default;
    // An interface file still open here was not finished: it is discarded.
    ~InterfaceFile();
    InterfaceFile(const InterfaceFile&) = delete;
    InterfaceFile& operator=(const InterfaceFile&) = delete;

    // Deletes the file at `path` (a missing file is fine, a symbolic link is deleted itself,
    // never what it points to) and creates this process's temporary file empty; the records go
    // there until close(). False, with nothing created, when the target cannot be deleted (or
    // is no file) or the temporary file not created.
    bool open_new(const std::string& path);
    // Opens `path` itself for appending, creating it when missing.
    bool open_append(const std::string& path);
    void write(const RecordLayout& layout, std::initializer_list<std::string_view> values);
    // Writes a record that format_record has formatted before.
    void write_line(std::string_view line);
    // The records written since the file was last opened (kept after it is closed).
    std::size_t records() const { return records_; }
    // While set, every record written is also appended to `lines` (nullptr ends it).
    void record_lines(std::vector<std::string>* lines) { recorded_ = lines; }
    // Finishes the file: flushes and closes it and, for one opened by open_new, renames the
    // temporary file onto the target. False when a write, the close or the rename failed;
    // a new file then leaves nothing under the target's name, and its temporary file is gone.
    bool close();
    // Closes the file without finishing it: one opened by open_new leaves nothing under the
    // target's name, and its temporary file is gone; an appended file keeps what was written.
    // False when a write or the close failed.
    bool discard();
    bool is_open() const { return file_ != nullptr; }
    // The target: the name the file has once it is finished.
    const std::string& path() const { return path_; }
    // The system's reason for the last failure of an opening, a write, the close or the
    // rename (as "No such file or directory"); empty while nothing failed since the opening.
    const std::string& failure() const { return failure_; }
    // Notes the reason of a failure found outside the file (a deletion before its opening).
    void note_failure(std::string reason) { failure_ = std::move(reason); }

  private:
    bool open(std::FILE* file);
    bool end_file();
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temporary_;  // where a new file is written until it is finished; else empty
    std::string line_;
    bool write_failed_ = false;
    std::size_t records_ = 0;
    std::vector<std::string>* recorded_ = nullptr;
    std::string failure_;
};

}  // namespace zeklor
