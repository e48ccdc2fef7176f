// File operations whose forms differ between the platforms the tool runs on.
#pragma once

#include <string>

namespace zeklor {

// Puts the file `from` in the place of `to`, replacing `to` when it exists, in one step on
// the same file system. False, with both files as they were, when that cannot be done.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace zeklor
