/*
 * Composes the path of an update file and opens it afresh or for appending, steered by a flag the
 * caller keeps between calls.
 */
#include "files/update_file.h"

namespace zeklor {

std::string update_file_path(std::string_view directory, std::string_view file_name) {
    std::string path(directory);
    path += "//";
    path += file_name;
    return path;
}

bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write) {
    bool opened = first_write ? file.open_new(path) : file.open_append(path);
    if (opened) first_write = false;
    return opened;
}

}  // namespace zeklor
