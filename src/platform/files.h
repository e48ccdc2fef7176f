// The file system as the tool uses it: every open, write, flush, rename, remove, lock and
// status of the product goes through FileSystem, with its Linux and its Windows form in
// files.cpp. Tests put a file system in its place that fails any call at the nth time.
//
// A failed call leaves its reason for last_failure_reason (platform/errors.h), which the
// caller takes right after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeklor {

// What stands at a path (a link there is not followed) or behind an open file.
enum class FileKind {
    Missing,
    Regular,
    Link,
    Directory,
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};

// What stands there, for a log text ("ein Verzeichnis", ...); nullptr for a missing file,
// a regular file and a link.
const char* odd_kind_text(FileKind kind);

struct FileStatus {
    FileKind kind = FileKind::Missing;
    long long size = 0;
    // Which file it is: the device and the inode (on Windows the volume and the file index).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool same_file(const FileStatus& other) const {
        return kind != FileKind::Missing && device == other.device && inode == other.inode;
    }
};

// An open file: a file descriptor on Linux, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class LockOutcome {
    Locked,  // this process holds the lock
    Busy,    // another process holds it
    Failed,  // the lock file cannot be created, opened or locked (the reason is noted)
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Creates the file `path`, which must not exist yet, open for writing: it fails when
    // anything (a file, a symbolic link, a directory) stands there already, so nothing is
    // ever written through a link planted there. Every write goes to the file's end, also
    // after it was cut back (truncate).
    virtual FileHandle create_new(const std::filesystem::path& path) = 0;
    // Opens `path` for appending (every write goes to its end), creating it when missing. A
    // symbolic link there is not followed, and only a regular file is opened: anything else
    // fails at once, a named pipe too, without waiting for a peer.
    virtual FileHandle open_append(const std::filesystem::path& path) = 0;
    // Opens the existing file `path` for reading; links are followed, and only a regular
    // file is opened, without waiting on a named pipe.
    virtual FileHandle open_read(const std::filesystem::path& path) = 0;

    // The number of bytes read (0 at the end), -1 on a failure.
    virtual long long read(FileHandle file, char* data, std::size_t size) = 0;
    // The number of bytes written, which may be fewer than `size`; -1 on a failure.
    virtual long long write(FileHandle file, const char* data, std::size_t size) = 0;
    // Writes the file's data out to the disk.
    virtual bool sync(FileHandle file) = 0;
    // Cuts the file to `size` bytes. The files opened here write at their end, so the next
    // write follows the cut, leaving no hole.
    virtual bool truncate(FileHandle file, long long size) = 0;
    virtual bool close(FileHandle file) = 0;
    // The open file's kind, length and identity.
    virtual bool status(FileHandle file, FileStatus& status) = 0;
    // What stands at `path`, a link not followed; true with FileKind::Missing when nothing.
    virtual bool path_status(const std::filesystem::path& path, FileStatus& status) = 0;

    // Puts `from` in the place of `to` in one step, replacing `to` when it exists.
    virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Deletes the file or the link (never what it points to) at `path`.
    virtual bool remove(const std::filesystem::path& path) = 0;
    // Makes the entries of the directory durable (renames, creations, deletions in it).
    virtual bool sync_directory(const std::filesystem::path& directory) = 0;

    // Takes the lock of the lock file `path` without waiting, creating the file when
    // missing, never through a link and only on a regular file; on Locked, `file` holds it.
    virtual LockOutcome take_lock(const std::filesystem::path& path, FileHandle& file) = 0;
    // Deletes the lock file while it is still held, then gives up the lock and closes it.
    virtual void release_lock(const std::filesystem::path& path, FileHandle file) = 0;
    // Locks the open file `file` against the other processes that lock it, waiting as long as
    // another holds it, at most `tries` times a few milliseconds; unlock gives it up.
    virtual LockOutcome lock(FileHandle file, int tries) = 0;
    virtual void unlock(FileHandle file) = 0;
};

// The operating system's file system.
FileSystem& real_file_system();

// Writes all of `data`, again after a short write; false when a write fails, with the bytes
// that reached the file in `written`.
bool write_all(FileSystem& fs, FileHandle file, std::string_view data,
               std::size_t* written = nullptr);

// Reads the regular file `path` whole into `content`, at most `limit` bytes: false, with
// the reason, when it cannot be opened or read, is no regular file or is longer.
bool read_whole_file(FileSystem& fs, const std::filesystem::path& path, std::size_t limit,
                     std::string& content, std::string& reason);

// The directory that holds `path` ("." for a bare name).
std::filesystem::path directory_of(const std::filesystem::path& path);

// An open file that is closed when it goes, unless it was handed on.
class OwnedFile {
  public:
    OwnedFile(FileSystem& fs, FileHandle file) : fs_(&fs), file_(file) {}
    ~OwnedFile() { reset(); }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    FileHandle get() const { return file_; }
    FileHandle release() {
        const FileHandle file = file_;
        file_ = kNoFile;
        return file;
    }
    void reset() {
        if (file_ != kNoFile) fs_->close(file_);
        file_ = kNoFile;
    }

  private:
    FileSystem* fs_;
    FileHandle file_;
};

// An exclusive lock of this process on a lock file, held by the operating system (flock on
// Linux, LockFileEx on Windows): it is given up when the lock is released, the object goes,
// or the process ends in any way, also when it is killed. The lock file is created empty
// when missing, never through a symbolic link, and deleted when the lock is given up (a
// process that is killed leaves it behind, empty, for the next run to take).
class FileLock {
  public:
    using Outcome = LockOutcome;

    explicit FileLock(FileSystem& fs = real_file_system()) : fs_(&fs) {}
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `path` without waiting; a lock held before is given up first. On
    // Failed, reason() says why.
    Outcome lock(const std::string& path);
    void release();
    bool locked() const { return file_ != kNoFile; }
    const std::string& reason() const { return reason_; }

  private:
    FileSystem* fs_;
    FileHandle file_ = kNoFile;
    std::string path_;
    std::string reason_;
};

}  // namespace zeklor
