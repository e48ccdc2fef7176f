// Interface files: fixed-width records, each field left-aligned and padded with blanks to
// its width (never cut), then "x", carriage return and line feed; a value's control
// characters but TAB are written as blanks.
//
// A new interface file is written under its temporary name beside the target and renamed onto
// the target only once it is complete, so that whatever ends the process on the way, the
// target is as it was before or whole and new, never cut or empty.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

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

// Whether `entry` is the name of a temporary file of the file `name` ("<name>.<digits>.tmp",
// or the plain "<name>.tmp" of earlier versions).
bool is_temporary_of(std::string_view entry, std::string_view name);

// Deletes the temporary files that runs before this one left beside `path` (any process
// number, and the plain "<path>.tmp" of earlier versions). Only for a run that holds the
// lock of `path`: then no other live run can be writing one of them.
void remove_leftover_temporaries(FileSystem& fs, const std::string& path);

// Deletes the file or symbolic link at `path`; true when none stands there afterwards (also
// when there was none), false when something is still there: a file that could not be
// deleted, or anything that is no file or link (a directory, a named pipe, a device, a
// socket), which is never deleted. With `reason` given, a false result puts the system's
// reason there (or what stands there).
bool remove_file(FileSystem& fs, const std::string& path, std::string* reason = nullptr);

// What stands at `path` when it is neither missing, nor a regular file, nor a symbolic link:
// "ein Verzeichnis", "eine benannte Pipe (FIFO)", ... for the log; nullptr otherwise.
const char* odd_file_kind(FileSystem& fs, const std::string& path);

// A new file being written under its temporary name, open through the one descriptor it was
// created with: the records of an update file while its job goes on (see park()).
struct PendingFile {
    FileHandle handle = kNoFile;
    std::string path;       // the name it takes once finished
    std::string temporary;  // where it is written until then
    FileStatus created;     // the temporary file as it was created: no other takes its place
    long long written = 0;  // the bytes written out to it so far
    bool write_failed = false;
    std::string failure;
};

// The end of an interface file at one moment: the records written since its opening, and its
// bytes (those written out and those still in the buffer).
struct FileMark {
    std::size_t records = 0;
    long long bytes = 0;
};

class InterfaceFile {
  public:
    explicit InterfaceFile(FileSystem& fs = real_file_system()) : fs_(&fs) {}
    // An interface file still open here was not finished: it is discarded.
    ~InterfaceFile();
    InterfaceFile(const InterfaceFile&) = delete;
    InterfaceFile& operator=(const InterfaceFile&) = delete;

    // Creates this process's temporary file of `path` afresh (exclusive, never through a
    // link); the records go there until close(). The file at `path` stays as it is until the
    // finished file replaces it. False, with nothing created, when the temporary file cannot
    // be created.
    bool open_new(const std::string& path);
    // Takes up a file that park() set aside, to write more records to it.
    void resume(PendingFile&& file);
    // Sets the open new file aside, still open and unfinished, with what was written written
    // out; false (the reason in failure()) when a write failed on the way.
    bool park(PendingFile& file);
    void write(const RecordLayout& layout, std::initializer_list<std::string_view> values);
    // Writes a record that format_record has formatted before.
    void write_line(std::string_view line);
    // The records written since the file was last opened (kept after it is closed).
    std::size_t records() const { return records_; }
    // While set, every record written is also appended to `lines` (nullptr ends it).
    void record_lines(std::vector<std::string>* lines) { recorded_ = lines; }
    // The file's end as it stands now, for rewind().
    FileMark mark() const;
    // Takes back every record written since `mark` (taken of this file while open): records()
    // is the mark's again, the lines recorded since then are dropped too, and the next record
    // follows what stood at the mark. Within the buffer only the buffer is cut; once part of
    // it was written out, the file is cut back to the mark. False when the file cannot be cut
    // (or a write had failed before): the file has then failed as with a failed write, its
    // close() fails and the target stays as it was.
    bool rewind(const FileMark& mark);
    // Finishes the file: writes it out to the disk, closes it and renames the temporary file
    // onto the target. False when a write, the close or the rename failed; the target then
    // stays as it was, and the temporary file is gone.
    bool close();
    // Closes the file without finishing it: the target stays as it was, and the temporary
    // file is gone. False when a write or the close failed.
    bool discard();
    bool is_open() const { return file_.handle != kNoFile; }
    // The target: the name the file has once it is finished.
    const std::string& path() const { return file_.path; }
    // The system's reason for the last failure of an opening, a write, the close or the
    // rename (as "No such file or directory"); empty while nothing failed since the opening.
    const std::string& failure() const { return failure_; }
    // Notes the reason of a failure found outside the file (a deletion before its opening).
    void note_failure(std::string reason) { failure_ = std::move(reason); }
    FileSystem& file_system() const { return *fs_; }

  private:
    bool write_out();
    void fail_with(std::string reason);
    FileSystem* fs_;
    PendingFile file_;
    std::string buffer_;  // records not yet written to the file
    std::string line_;
    std::size_t records_ = 0;
    std::vector<std::string>* recorded_ = nullptr;
    std::string failure_;
};

// Finishes pending files that are closed already: renames each temporary file onto its name,
// when it is still the file that was created there. The renames follow each other with
// nothing between them; the directory of the first is made durable once after them. False
// (the failing file in `failed`, the reason in `reason`) when a file was replaced meanwhile
// or a rename failed; the files renamed before stay renamed.
bool rename_pending(FileSystem& fs, const std::vector<PendingFile>& files, std::size_t& failed,
                    std::string& reason);

// Writes out and closes a pending file (not renamed yet); false with the reason.
bool close_pending(FileSystem& fs, PendingFile& file, std::string& reason);

}  // namespace zeklor
