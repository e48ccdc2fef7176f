// The dispatch table: file type codes and their exporters, tested in this order.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "frame/export_frame.h"
#include "state/context.h"

namespace zeklor {

using Exporter = std::function<ExportResult(Context&)>;
using SelectiveDriver = std::function<ExportResult(Context&, std::string_view job_key)>;

struct DispatchEntry {
    std::string_view code;  // three characters, compared with the start of the type text
    Exporter exporter;      // empty while this build has no exporter for the type
};

struct DispatchTable {
    std::vector<DispatchEntry> types;
    SelectiveDriver selective;  // for a 14-character type text that names no type
};

// The exporter of the type text: the first entry whose code begins it. nullptr when none.
const DispatchEntry* find_file_type(const DispatchTable& table, std::string_view type_text);

// The table of this build: the exporter of every file type (run/file_types.h), in its order.
DispatchTable default_dispatch();

}  // namespace zeklor
