// The update files of a selective run, in the directory named on the command line.
#pragma once

#include <string>
#include <string_view>

#include "files/interface_file.h"

namespace zeklor {

// The command-line directory, "//" and the file name, as the suite has always composed it.
std::string update_file_path(std::string_view directory, std::string_view file_name);

// Opens an update file: replaced while `first_write` is set, appended to otherwise. The
// first successful opening clears the flag; a failed one leaves it set.
bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write);

}  // namespace zeklor
