// Reader authorisation file 35P: for every active reader, one record per active time-zone
// assignment of its control area, with the class, the time zone and whether time bookings
// are allowed there.
#pragma once

#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMgsst35PLayout;

// The whole system, and one control area (one parameter).
extern const CursorDecl kS35P;
extern const CursorDecl kS35P_Sel;

// The whole file at the command-line path: 0, 1 or 2.
ExportResult Fill_MGSST35P(Context& ctx);

// The readers of one control area (at most 5 characters), added to mgsst35p_upd.imp in the
// command-line directory: 0, 1 or 2.
ExportResult Fill_MGSST35P_Upd(Context& ctx, std::string_view control_area);

}  // namespace zeklor
