#include "platform/files.h"

#include <sys/stat.h>

#include "platform/errors.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zeklor {

#ifdef _WIN32

namespace {

// The data of the file at `path` written out to the disk.
bool flush_to_disk(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to) {
    const std::filesystem::path source(from), target(to);
    const bool moved = flush_to_disk(source) &&
                       MoveFileExW(source.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    note_windows_failure(moved ? 0 : GetLastError());
    return moved;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    // The mode is plain ASCII ("rb", "ab", ...).
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
}

std::FILE* create_new_file(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        note_windows_failure(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) _close(fd);
    return stream;
}

long long file_length(std::FILE* file) {
    if (std::fflush(file) != 0) return -1;
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

namespace {

// A lock file that its last holder has deleted while others still had it open: it is gone
// once they close it, and cannot be opened until then.
bool delete_pending(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0 &&
           info.DeletePending;
}

}  // namespace

FileLock::Outcome FileLock::lock(const std::string& path) {
    release();
    const std::filesystem::path lock_path(path);
    // A run that ends deletes its lock file while it holds the lock (see release()); a run
    // that meets the file in between waits a moment for it to go, a bounded number of times.
    for (int tries = 0; tries < 200; ++tries) {
        // A reparse point (a link) is opened as itself and then refused, never followed.
        HANDLE file =
            CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_ACCESS_DENIED) return Outcome::Unavailable;
            Sleep(5);  // perhaps a lock file on its way out
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(file, &info) == 0 ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
                0) {
            CloseHandle(file);
            return Outcome::Unavailable;
        }
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ==
            0) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
                       ? Outcome::Busy
                       : Outcome::Unavailable;
        }
        if (delete_pending(file)) {
            CloseHandle(file);
            Sleep(5);
            continue;
        }
        handle_ = reinterpret_cast<std::intptr_t>(file);
        path_ = path;
        return Outcome::Locked;
    }
    return Outcome::Unavailable;
}

void FileLock::release() {
    if (handle_ == kNone) return;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;  // while the lock is held, see lock()
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
    handle_ = kNone;
    path_.clear();
}

#else

namespace {

// The directory that holds `path`, for flushing its entries.
std::string directory_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to) {
    if (!sync_path(from, O_RDONLY | O_NOFOLLOW)) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The rename is done; a directory that cannot be flushed (some file systems refuse it)
    // changes nothing about the file's data, which are on the disk already.
    sync_path(directory_of(to), O_RDONLY | O_DIRECTORY);
    return true;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::FILE* create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) ::close(fd);
    return stream;
}

long long file_length(std::FILE* file) {
    if (std::fflush(file) != 0) return -1;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) return -1;
    return static_cast<long long>(status.st_size);
}

FileLock::Outcome FileLock::lock(const std::string& path) {
    release();
    // A run that ends deletes its lock file while it still holds the lock; one that opened
    // that file before then finds, once it holds the lock, that the name no longer leads to
    // it, and tries again with the file now under the name.
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return Outcome::Unavailable;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Outcome::Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Unavailable;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            handle_ = fd;
            path_ = path;
            return Outcome::Locked;
        }
        ::close(fd);
    }
}

void FileLock::release() {
    if (handle_ == kNone) return;
    ::unlink(path_.c_str());             // while the lock is held, see lock()
    ::close(static_cast<int>(handle_));  // gives up the lock
    handle_ = kNone;
    path_.clear();
}

#endif

}  // namespace zeklor
