#include "platform/system.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <string.h>
#include <unistd.h>
#endif

namespace zeklor {

std::tm local_time(std::time_t moment) {
    std::tm local{};
#ifdef _WIN32
    // Microsoft's function takes the result first and sets the fields to -1 on failure, hence the
    // reset to zeros.
    if (localtime_s(&local, &moment) != 0) local = std::tm{};
#else
    if (localtime_r(&moment, &local) == nullptr) local = std::tm{};
#endif
    return local;
}

void secure_wipe(void* data, std::size_t size) {
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    explicit_bzero(data, size);
#endif
}

std::vector<DataSourceFile> data_source_files() {
#ifdef _WIN32
    return {};
#else
    std::vector<DataSourceFile> files;
    const char* user = std::getenv("ODBCINI");
    const char* home = std::getenv("HOME");
    if (user != nullptr && *user != '\0') {
        files.push_back({user, "ODBCINI"});
    } else if (home != nullptr && *home != '\0') {
        files.push_back({std::string(home) + "/.odbc.ini", ""});
    }
    const char* system = std::getenv("ODBCSYSINI");
    if (system != nullptr && *system != '\0') {
        files.push_back({std::string(system) + "/odbc.ini", "ODBCSYSINI"});
    } else {
        files.push_back({"/etc/odbc.ini", ""});
    }
    return files;
#endif
}

unsigned long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

void use_binary_standard_streams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace zeklor
