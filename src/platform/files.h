// File operations whose forms differ between the platforms the tool runs on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zeklor {

// Puts the file `from` in the place of `to`, replacing `to` when it exists, in one step on
// the same file system. The data of `from` reach the disk before it takes the name, and the
// new name itself is made durable (on Linux the directory is flushed after the rename; on
// Windows the move is written through), so that after a power loss the name never stands
// for a file without its data. False, with both files as they were, when that cannot be
// done (last_failure_reason, platform/errors.h, then says why).
bool replace_file(const std::string& from, const std::string& to);

// std::fopen for a path as the file system names it (on Windows a path is a wide string;
// the narrow form would lose characters outside the ANSI code page).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Creates the file `path`, which must not exist yet, and opens it for writing in binary
// mode; nullptr when something (a file, a symbolic link, anything else) already stands
// there or it cannot be created. Nothing is ever written through a link planted there.
std::FILE* create_new_file(const std::filesystem::path& path);

// The length in bytes of the open file as the file system has it, after writing out what
// the stream holds; -1 when it cannot be told. Unlike ftell it is right for a stream opened
// for appending, too: Microsoft's C library counts only the bytes written since the opening.
long long file_length(std::FILE* file);

// An exclusive lock of this process on a lock file, held by the operating system (flock on
// Linux, LockFileEx on Windows): it is given up when the lock is released, the object goes,
// or the process ends in any way, also when it is killed. The lock file is created empty
// when missing, never through a symbolic link, and deleted when the lock is given up (a
// process that is killed leaves it behind, empty, for the next run to take).
class FileLock {
  public:
    enum class Outcome {
        Locked,       // this process holds the lock
        Busy,         // another process holds it
        Unavailable,  // the lock file cannot be opened (no such folder, no right to create)
    };

    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `path` without waiting; a lock held before is given up first.
    Outcome lock(const std::string& path);
    void release();
    bool locked() const { return handle_ != kNone; }

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // a file descriptor, or a Windows handle
    std::string path_;
};

}  // namespace zeklor
