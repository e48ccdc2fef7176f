#include "platform/files.h"

#include <sys/stat.h>

#include "platform/errors.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cstdio>
#endif

namespace zeklor {

bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    const bool moved = MoveFileExA(from.c_str(), to.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    note_windows_failure(moved ? 0 : GetLastError());
    return moved;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    // The mode is plain ASCII ("rb", "ab", ...).
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

long long file_length(std::FILE* file) {
    if (std::fflush(file) != 0) return -1;
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0) return -1;
#else
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) return -1;
#endif
    return static_cast<long long>(status.st_size);
}

}  // namespace zeklor
