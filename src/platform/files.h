// File operations whose forms differ between the platforms the tool runs on.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace zeklor {

// Puts the file `from` in the place of `to`, replacing `to` when it exists, in one step on
// the same file system. False, with both files as they were, when that cannot be done
// (last_failure_reason, platform/errors.h, then says why).
bool replace_file(const std::string& from, const std::string& to);

// std::fopen for a path as the file system names it (on Windows a path is a wide string;
// the narrow form would lose characters outside the ANSI code page).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The length in bytes of the open file as the file system has it, after writing out what
// the stream holds; -1 when it cannot be told. Unlike ftell it is right for a stream opened
// for appending, too: Microsoft's C library counts only the bytes written since the opening.
long long file_length(std::FILE* file);

}  // namespace zeklor
