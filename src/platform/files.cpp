#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zeklor {

const char* odd_kind_text(FileKind kind) {
    switch (kind) {
        case FileKind::Missing:
        case FileKind::Regular:
        case FileKind::Link:
            return nullptr;
        case FileKind::Directory:
            return "ein Verzeichnis";
        case FileKind::Fifo:
            return "eine benannte Pipe (FIFO)";
        case FileKind::CharacterDevice:
            return "ein zeichenorientiertes Geraet";
        case FileKind::BlockDevice:
            return "ein blockorientiertes Geraet";
        case FileKind::Socket:
            return "ein Socket";
        case FileKind::Other:
            break;
    }
    return "keine gewoehnliche Datei";
}

bool write_all(FileSystem& fs, FileHandle file, std::string_view data, std::size_t* written) {
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const long long n = fs.write(file, data.data() + done, data.size() - done);
        if (n <= 0) {
            // A write that makes no progress is a failure; its reason stands noted.
            if (n == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written != nullptr) *written = done;
    return ok;
}

bool read_whole_file(FileSystem& fs, const std::filesystem::path& path, std::size_t limit,
                     std::string& content, std::string& reason) {
    content.clear();
    FileStatus at{};
    if (fs.path_status(path, at) && odd_kind_text(at.kind) != nullptr) {
        reason = std::string("ist ") + odd_kind_text(at.kind);
        return false;
    }
    errno = 0;
    OwnedFile file(fs, fs.open_read(path));
    if (file.get() == kNoFile) {
        // EINVAL: something that is no file stands there, or a link leads to one (a device).
        reason =
            errno == EINVAL ? std::string("ist keine gewoehnliche Datei") : last_failure_reason();
        return false;
    }
    char buffer[8192];
    for (;;) {
        const long long n = fs.read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            reason = last_failure_reason();
            return false;
        }
        if (n == 0) return true;
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            reason = "ist laenger als " + std::to_string(limit) + " Bytes";
            content.clear();
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::filesystem::path directory_of(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

FileLock::Outcome FileLock::lock(const std::string& path) {
    release();
    reason_.clear();
    FileHandle file = kNoFile;
    const Outcome outcome = fs_->take_lock(path, file);
    if (outcome == Outcome::Locked) {
        file_ = file;
        path_ = path;
    } else if (outcome == Outcome::Failed) {
        reason_ = last_failure_reason();
        FileStatus at{};
        if (fs_->path_status(path, at)) {
            if (at.kind == FileKind::Link) reason_ = "ist ein symbolischer Link";
            if (const char* kind = odd_kind_text(at.kind)) reason_ = std::string("ist ") + kind;
        }
    }
    return outcome;
}

void FileLock::release() {
    if (file_ == kNoFile) return;
    fs_->release_lock(path_, file_);
    file_ = kNoFile;
    path_.clear();
}

namespace {

#ifdef _WIN32

HANDLE as_handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

FileHandle from_handle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// Notes the reason of the failed opening just made: the usual ones as the C library's own
// opening gives them (its errno), so that a reason reads the same as on Linux; the others in
// the system's words.
FileHandle failed_handle() {
    const DWORD error = GetLastError();
    note_windows_failure(0);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            note_windows_failure(error);
    }
    return kNoFile;
}

bool noted(BOOL done) {
    if (done == 0) note_windows_failure(GetLastError());
    return done != 0;
}

FileKind kind_of(HANDLE file, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::Directory;
    switch (GetFileType(file)) {
        case FILE_TYPE_DISK:
            return FileKind::Regular;
        case FILE_TYPE_CHAR:
            return FileKind::CharacterDevice;
        case FILE_TYPE_PIPE:
            return FileKind::Fifo;
        default:
            return FileKind::Other;
    }
}

bool status_of(HANDLE file, FileStatus& status) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        status = FileStatus{kind_of(file, 0), 0, 0, reinterpret_cast<std::uintptr_t>(file)};
        return true;
    }
    if (!noted(GetFileInformationByHandle(file, &info))) return false;
    status.kind = kind_of(file, info.dwFileAttributes);
    status.size = static_cast<long long>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
    status.device = info.dwVolumeSerialNumber;
    status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Whether the open `file` is a regular file; anything else is closed and refused (EINVAL).
bool keep_if_regular(HANDLE file) {
    FileStatus status{};
    if (status_of(file, status) && status.kind == FileKind::Regular) return true;
    CloseHandle(file);
    note_windows_failure(0);
    errno = EINVAL;
    return false;
}

// Opens `path` as `disposition` says, a reparse point (a link) as itself; only a regular file
// is kept open.
FileHandle open_regular(const std::filesystem::path& path, DWORD access, DWORD disposition,
                        DWORD flags) {
    HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_handle();
    return keep_if_regular(file) ? from_handle(file) : kNoFile;
}

// A lock file that its last holder has deleted while others still had it open: it is gone
// once they close it, and cannot be opened until then.
bool delete_pending(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0 &&
           info.DeletePending;
}

// Locks are taken on one byte far beyond any data, so that they never stand in the way of
// a read or a write of the file's data (the locks of Windows are enforced).
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

LockOutcome lock_byte(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0) {
        return LockOutcome::Locked;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockOutcome::Busy;
    note_windows_failure(error);
    return LockOutcome::Failed;
}

class WindowsFileSystem final : public FileSystem {
  public:
    FileHandle create_new(const std::filesystem::path& path) override {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return file == INVALID_HANDLE_VALUE ? failed_handle() : from_handle(file);
    }
    FileHandle open_append(const std::filesystem::path& path) override {
        // Written at the end through the offset of every write (see write); the handle may
        // also cut the file, which undoing a torn line needs.
        return open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                            FILE_FLAG_OPEN_REPARSE_POINT);
    }
    FileHandle open_read(const std::filesystem::path& path) override {
        return open_regular(path, GENERIC_READ, OPEN_EXISTING, 0);
    }
    long long read(FileHandle file, char* data, std::size_t size) override {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!noted(ReadFile(as_handle(file), data, want, &n, nullptr))) return -1;
        return n;
    }
    long long write(FileHandle file, const char* data, std::size_t size) override {
        // Every file the tool writes is written at its end: a new file from its start on, a
        // log after what others appended (the offset of all ones means the end of file).
        OVERLAPPED at{};
        at.Offset = 0xffffffff;
        at.OffsetHigh = 0xffffffff;
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!noted(WriteFile(as_handle(file), data, want, &n, &at))) return -1;
        return n;
    }
    bool sync(FileHandle file) override { return noted(FlushFileBuffers(as_handle(file))); }
    bool truncate(FileHandle file, long long size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = size;
        return noted(
            SetFileInformationByHandle(as_handle(file), FileEndOfFileInfo, &end, sizeof end));
    }
    bool close(FileHandle file) override { return noted(CloseHandle(as_handle(file))); }
    bool status(FileHandle file, FileStatus& status) override {
        return status_of(as_handle(file), status);
    }
    bool path_status(const std::filesystem::path& path, FileStatus& status) override {
        HANDLE file = CreateFileW(
            path.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                status = FileStatus{};
                return true;
            }
            note_windows_failure(error);
            return false;
        }
        const bool known = status_of(file, status);
        CloseHandle(file);
        return known;
    }
    bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return noted(MoveFileExW(from.c_str(), to.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
    bool remove(const std::filesystem::path& path) override {
        return noted(DeleteFileW(path.c_str()));
    }
    // The renames are written through (MOVEFILE_WRITE_THROUGH); there is no directory to flush.
    bool sync_directory(const std::filesystem::path&) override { return true; }

    LockOutcome take_lock(const std::filesystem::path& path, FileHandle& out) override {
        // A run that ends deletes its lock file while it holds the lock (see release_lock); a
        // run that meets the file in between waits a moment for it to go, a bounded number
        // of times.
        for (int tries = 0; tries < 200; ++tries) {
            HANDLE file = CreateFileW(
                path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (error != ERROR_ACCESS_DENIED) {
                    note_windows_failure(error);
                    return LockOutcome::Failed;
                }
                Sleep(5);  // perhaps a lock file on its way out
                continue;
            }
            if (!keep_if_regular(file)) return LockOutcome::Failed;
            const LockOutcome outcome = lock_byte(file, LOCKFILE_FAIL_IMMEDIATELY);
            if (outcome != LockOutcome::Locked) {
                CloseHandle(file);
                return outcome;
            }
            if (delete_pending(file)) {
                CloseHandle(file);
                Sleep(5);
                continue;
            }
            out = from_handle(file);
            return LockOutcome::Locked;
        }
        note_windows_failure(ERROR_ACCESS_DENIED);
        return LockOutcome::Failed;
    }
    void release_lock(const std::filesystem::path&, FileHandle file) override {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;  // while the lock is held, see take_lock
        SetFileInformationByHandle(as_handle(file), FileDispositionInfo, &disposition,
                                   sizeof disposition);
        unlock(file);
        CloseHandle(as_handle(file));
    }
    LockOutcome lock(FileHandle file, int tries) override {
        for (int i = 0;; ++i) {
            const LockOutcome outcome = lock_byte(as_handle(file), LOCKFILE_FAIL_IMMEDIATELY);
            if (outcome != LockOutcome::Busy || i + 1 >= tries) return outcome;
            Sleep(5);
        }
    }
    void unlock(FileHandle file) override {
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        UnlockFileEx(as_handle(file), 0, 1, 0, &at);
    }
};

#else

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

FileStatus status_of(const struct stat& st) {
    return FileStatus{kind_of(st.st_mode), static_cast<long long>(st.st_size),
                      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens `path` with `flags`, never waiting on a named pipe or a device, and keeps it open
// only when it is a regular file (EINVAL otherwise).
FileHandle open_regular(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return kNoFile;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return kNoFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

class PosixFileSystem final : public FileSystem {
  public:
    FileHandle create_new(const std::filesystem::path& path) override {
        // Appending, as the Windows form writes: a write after a cut goes to the new end.
        const int fd = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666);
        return fd < 0 ? kNoFile : fd;
    }
    FileHandle open_append(const std::filesystem::path& path) override {
        return open_regular(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW);
    }
    FileHandle open_read(const std::filesystem::path& path) override {
        return open_regular(path, O_RDONLY);
    }
    long long read(FileHandle file, char* data, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(static_cast<int>(file), data, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    long long write(FileHandle file, const char* data, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::write(static_cast<int>(file), data, size);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    bool sync(FileHandle file) override { return ::fsync(static_cast<int>(file)) == 0; }
    bool truncate(FileHandle file, long long size) override {
        return ::ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
    }
    bool close(FileHandle file) override { return ::close(static_cast<int>(file)) == 0; }
    bool status(FileHandle file, FileStatus& status) override {
        struct stat st {};
        if (::fstat(static_cast<int>(file), &st) != 0) return false;
        status = status_of(st);
        return true;
    }
    bool path_status(const std::filesystem::path& path, FileStatus& status) override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return false;
            status = FileStatus{};
            return true;
        }
        status = status_of(st);
        return true;
    }
    bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    bool remove(const std::filesystem::path& path) override { return ::unlink(path.c_str()) == 0; }
    bool sync_directory(const std::filesystem::path& directory) override {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        return synced;
    }

    LockOutcome take_lock(const std::filesystem::path& path, FileHandle& out) override {
        // A run that ends deletes its lock file while it still holds the lock; one that
        // opened that file before then finds, once it holds the lock, that the name no longer
        // leads to it, and tries again with the file now under the name.
        for (;;) {
            const FileHandle fd = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
            if (fd == kNoFile) return LockOutcome::Failed;
            if (::flock(static_cast<int>(fd), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(static_cast<int>(fd));
                errno = error;
                return error == EWOULDBLOCK ? LockOutcome::Busy : LockOutcome::Failed;
            }
            FileStatus opened{}, named{};
            if (status(fd, opened) && path_status(path, named) && named.same_file(opened)) {
                out = fd;
                return LockOutcome::Locked;
            }
            ::close(static_cast<int>(fd));
        }
    }
    void release_lock(const std::filesystem::path& path, FileHandle file) override {
        ::unlink(path.c_str());           // while the lock is held, see take_lock
        ::close(static_cast<int>(file));  // gives up the lock
    }
    LockOutcome lock(FileHandle file, int tries) override {
        for (int i = 0;; ++i) {
            if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return LockOutcome::Locked;
            if (errno != EWOULDBLOCK) return LockOutcome::Failed;
            if (i + 1 >= tries) return LockOutcome::Busy;
            ::usleep(5000);
        }
    }
    void unlock(FileHandle file) override { ::flock(static_cast<int>(file), LOCK_UN); }
};

#endif

}  // namespace

FileSystem& real_file_system() {
#ifdef _WIN32
    static WindowsFileSystem fs;
#else
    static PosixFileSystem fs;
#endif
    return fs;
}

}  // namespace zeklor
