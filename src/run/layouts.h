// The record layout of every file type, for tools that read interface files.
#pragma once

#include <string_view>

#include "output/interface_file.h"

namespace zeklor {

// The layout of the file type `code` ("MND", "IDN", ...), or nullptr when unknown.
const RecordLayout* interface_layout(std::string_view code);

}  // namespace zeklor
