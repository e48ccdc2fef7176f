// Wraps the real file system and makes a chosen call fail, counting calls of each kind; it
// also keeps the files that are open, so that a test can check none is left open.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>

#include "platform/files.h"

namespace zeklor::test {

// The kinds of call, one per function of FileSystem (status and path_status are one kind,
// as are lock and take_lock).
enum class FileOp {
    Create,
    OpenAppend,
    OpenRead,
    Read,
    Write,
    Sync,
    Truncate,
    Close,
    Stat,
    Rename,
    Remove,
    SyncDirectory,
    Lock,
};
inline constexpr int kFileOpCount = static_cast<int>(FileOp::Lock) + 1;

std::string file_op_name(FileOp op);

class FaultyFileSystem : public FileSystem {
  public:
    // A write that fails with kShortWrite writes half of what it was given (at least one
    // byte) and reports that; the next write then meets ENOSPC.
    static constexpr int kShortWrite = -1;

    explicit FaultyFileSystem(FileSystem& real = real_file_system()) : real_(real) {}

    // The `nth` call (from 1) of `op` fails with `error` (an errno value, or kShortWrite for
    // a write); `every_after` makes every later call of it fail too.
    void fail(FileOp op, int nth, int error, bool every_after = false);
    // Faults (and their counts) only for the files whose path holds `fragment`: the files of
    // an export, not its log. Empty: every file.
    void only_paths_with(std::string fragment) { fragment_ = std::move(fragment); }
    void reset();
    int calls(FileOp op) const;
    // Files opened (created, opened, locked) and not closed yet.
    std::size_t open_files() const { return open_.size(); }
    // Called before every call of `op` with its path (empty for calls on an open file): a
    // test's hook to act between two calls, as another process would.
    std::function<void(FileOp, const std::filesystem::path&)> before;

    FileHandle create_new(const std::filesystem::path& path) override;
    FileHandle open_append(const std::filesystem::path& path) override;
    FileHandle open_read(const std::filesystem::path& path) override;
    long long read(FileHandle file, char* data, std::size_t size) override;
    long long write(FileHandle file, const char* data, std::size_t size) override;
    bool sync(FileHandle file) override;
    bool truncate(FileHandle file, long long size) override;
    bool close(FileHandle file) override;
    bool status(FileHandle file, FileStatus& status) override;
    bool path_status(const std::filesystem::path& path, FileStatus& status) override;
    bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool remove(const std::filesystem::path& path) override;
    bool sync_directory(const std::filesystem::path& directory) override;
    LockOutcome take_lock(const std::filesystem::path& path, FileHandle& file) override;
    void release_lock(const std::filesystem::path& path, FileHandle file) override;
    LockOutcome lock(FileHandle file, int tries) override;
    void unlock(FileHandle file) override;

  private:
    struct Fault {
        int nth;
        int error;
        bool every_after;
    };
    // The error this call of `op` is to fail with, or 0 when the real file system answers.
    int inject(FileOp op, const std::filesystem::path& path = {});
    FileHandle opened(FileHandle file, const std::filesystem::path& path);
    const std::filesystem::path& name_of(FileHandle file) const;

    FileSystem& real_;
    std::map<FileOp, Fault> faults_;
    std::map<FileOp, int> calls_;
    std::map<FileHandle, std::filesystem::path> open_;
    std::string fragment_;
    bool short_written_ = false;
};

}  // namespace zeklor::test
