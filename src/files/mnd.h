// Tenant file MND: one record per row of the system tenant table.
#pragma once

#include <string>
#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMndLayout;

// The tenant file's cursor (plain): every row of the system tenant table.
extern const CursorDecl k112Mnd;

// yyyymmddhhmiss from the server's "yyyy-mm-dd hh:mi:ss", each piece taken only as far as
// the text reaches.
std::string mnd_change_time(std::string_view server_text);

ExportResult Fill_MNDSTAMM(Context& ctx);

}  // namespace zeklor
