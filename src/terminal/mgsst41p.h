// Time-plan file 41P: the weekly time plan of every authorisation class at every active
// reader of its control area: for each weekday of the coming week, the time zones whose day
// type is that of the calendar date, with their from and until times.
#pragma once

#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMgsst41PLayout;

// The whole system, and one control area (one parameter).
extern const CursorDecl kS41P;
extern const CursorDecl kS41P_Sel;

// The whole file at the command-line path: 0, 1 or 2.
ExportResult Fill_MGSST41P(Context& ctx);

// The readers of one control area (at most 5 characters), added to mgsst41p_upd.imp in the
// command-line directory: 0, 1 or 2.
ExportResult Fill_MGSST41P_Upd(Context& ctx, std::string_view control_area);

}  // namespace zeklor
