/*
 * Passes file calls on to a real file system, after inject() has counted the call and decided
 * whether it is to fail instead. Calls that know only a handle look up its path in open_, which
 * the opening calls fill, so that the path filter works for them too. An injected failure sets
 * errno, as callers find the reason there. Unlocking and releasing a lock are never counted or
 * failed.
 */
#include "support/faulty_file_system.h"

#include <algorithm>

#include "platform/errors.h"

namespace zeklor::test {

std::string file_op_name(FileOp op) {
    switch (op) {
        case FileOp::Create:
            return "Create";
        case FileOp::OpenAppend:
            return "OpenAppend";
        case FileOp::OpenRead:
            return "OpenRead";
        case FileOp::Read:
            return "Read";
        case FileOp::Write:
            return "Write";
        case FileOp::Sync:
            return "Sync";
        case FileOp::Truncate:
            return "Truncate";
        case FileOp::Close:
            return "Close";
        case FileOp::Stat:
            return "Stat";
        case FileOp::Rename:
            return "Rename";
        case FileOp::Remove:
            return "Remove";
        case FileOp::SyncDirectory:
            return "SyncDirectory";
        case FileOp::Lock:
            return "Lock";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind of call has no name here.
    return "FileOp " + std::to_string(static_cast<int>(op));
}

// Each kind of call holds one fault, and a second one replaces the first. `nth` counts from the
// last reset(), not from here: after three writes, a fault armed for write 2 strikes only with
// `every_after`.
void FaultyFileSystem::fail(FileOp op, int nth, int error, bool every_after) {
    faults_[op] = Fault{nth, error, every_after};
}

// The path filter goes too and must be set again. The open files and the `before` hook stay, so
// files left open by an earlier run still show in open_files().
void FaultyFileSystem::reset() {
    faults_.clear();
    calls_.clear();
    short_written_ = false;
    fragment_.clear();
}

int FaultyFileSystem::calls(FileOp op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

// The hook sees every call that comes here, also those the filter then lets pass uncounted. It
// runs before the count, so calls() within it does not include the current call.
int FaultyFileSystem::inject(FileOp op, const std::filesystem::path& path) {
    if (before) before(op, path);
    if (!fragment_.empty() && path.string().find(fragment_) == std::string::npos) return 0;
    const int n = ++calls_[op];
    auto it = faults_.find(op);
    if (it == faults_.end()) return 0;
    const Fault& fault = it->second;
    if (n == fault.nth || (fault.every_after && n > fault.nth)) {
        // The reason is errno's: no reason of the Windows API stands in its way.
        note_windows_failure(0);
        // kShortWrite is no errno value; a write too small to be halved fails outright and needs a
        // real reason.
        errno = fault.error == kShortWrite ? ENOSPC : fault.error;
        return fault.error;
    }
    return 0;
}

// Failed opens are not recorded, so they never count as open files.
FileHandle FaultyFileSystem::opened(FileHandle file, const std::filesystem::path& path) {
    if (file != kNoFile) open_[file] = path;
    return file;
}

// An unknown handle gets an empty path that outlives the call; with a filter set it matches
// nothing, so such a call is not failed.
const std::filesystem::path& FaultyFileSystem::name_of(FileHandle file) const {
    static const std::filesystem::path kUnknown;
    auto it = open_.find(file);
    return it == open_.end() ? kUnknown : it->second;
}

FileHandle FaultyFileSystem::create_new(const std::filesystem::path& path) {
    // Failing before the real call means that no file comes into being, as after a true failure.
    if (inject(FileOp::Create, path) != 0) return kNoFile;
    return opened(real_.create_new(path), path);
}

FileHandle FaultyFileSystem::open_append(const std::filesystem::path& path) {
    if (inject(FileOp::OpenAppend, path) != 0) return kNoFile;
    return opened(real_.open_append(path), path);
}

FileHandle FaultyFileSystem::open_read(const std::filesystem::path& path) {
    if (inject(FileOp::OpenRead, path) != 0) return kNoFile;
    return opened(real_.open_read(path), path);
}

long long FaultyFileSystem::read(FileHandle file, char* data, std::size_t size) {
    if (inject(FileOp::Read, name_of(file)) != 0) return -1;
    return real_.read(file, data, size);
}

long long FaultyFileSystem::write(FileHandle file, const char* data, std::size_t size) {
    // The filter is checked here as well, so that a write to another file, such as the log, does
    // not use up the pending failure.
    if (short_written_ &&
        (fragment_.empty() || name_of(file).string().find(fragment_) != std::string::npos)) {
        // The write after a short one: the disk is full.
        short_written_ = false;
        // This branch bypasses inject(), so it counts the call itself to keep later `nth` numbers
        // right.
        ++calls_[FileOp::Write];
        note_windows_failure(0);
        errno = ENOSPC;
        return -1;
    }
    const int error = inject(FileOp::Write, name_of(file));
    // Of 10 bytes 5 are written and reported, of 3 just 1. A single byte would halve to 0, so it
    // takes the plain failure below.
    if (error == kShortWrite && size > 1) {
        short_written_ = true;
        return real_.write(file, data, size / 2);
    }
    if (error != 0) return -1;
    return real_.write(file, data, size);
}

bool FaultyFileSystem::sync(FileHandle file) {
    if (inject(FileOp::Sync, name_of(file)) != 0) return false;
    return real_.sync(file);
}

bool FaultyFileSystem::truncate(FileHandle file, long long size) {
    if (inject(FileOp::Truncate, name_of(file)) != 0) return false;
    return real_.truncate(file, size);
}

bool FaultyFileSystem::close(FileHandle file) {
    // A copy is needed: name_of() refers into open_, and the erase below destroys that path.
    const std::filesystem::path path = name_of(file);
    open_.erase(file);
    // A failed close still closes the file, as the system's does.
    const bool closed = real_.close(file);
    // Asked after the real close, so that the injected errno is not overwritten by it.
    if (inject(FileOp::Close, path) != 0) return false;
    return closed;
}

bool FaultyFileSystem::status(FileHandle file, FileStatus& status) {
    if (inject(FileOp::Stat, name_of(file)) != 0) return false;
    return real_.status(file, status);
}

bool FaultyFileSystem::path_status(const std::filesystem::path& path, FileStatus& status) {
    if (inject(FileOp::Stat, path) != 0) return false;
    return real_.path_status(path, status);
}

bool FaultyFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The filter and the hook see the old name, not the new one.
    if (inject(FileOp::Rename, from) != 0) return false;
    return real_.rename(from, to);
}

bool FaultyFileSystem::remove(const std::filesystem::path& path) {
    if (inject(FileOp::Remove, path) != 0) return false;
    return real_.remove(path);
}

bool FaultyFileSystem::sync_directory(const std::filesystem::path& directory) {
    if (inject(FileOp::SyncDirectory, directory) != 0) return false;
    return real_.sync_directory(directory);
}

LockOutcome FaultyFileSystem::take_lock(const std::filesystem::path& path, FileHandle& file) {
    if (inject(FileOp::Lock, path) != 0) return LockOutcome::Failed;
    const LockOutcome outcome = real_.take_lock(path, file);
    // Only a lock that was obtained hands over a file to keep track of.
    if (outcome == LockOutcome::Locked) opened(file, path);
    return outcome;
}

void FaultyFileSystem::release_lock(const std::filesystem::path& path, FileHandle file) {
    open_.erase(file);
    real_.release_lock(path, file);
}

LockOutcome FaultyFileSystem::lock(FileHandle file, int tries) {
    // An injected failure answers the whole call at once, whatever the number of tries.
    if (inject(FileOp::Lock, name_of(file)) != 0) return LockOutcome::Failed;
    return real_.lock(file, tries);
}

void FaultyFileSystem::unlock(FileHandle file) {
    real_.unlock(file);
}

}  // namespace zeklor::test
