// Weekly time-zone file 20P: for every active reader whose opening-time class has time-zone
// assignments, the opening intervals of each weekday of the coming week, read in one
// statement as three nested cursors (day list, time zones of the day, opening times of the
// time zone) would read them.
#pragma once

#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMgsst20PLayout;

// The three nested cursors as one statement, of the whole system and of one control area
// (one parameter): every day's time zones with their opening times, and the opening times of
// the blank time zone, in the order the nested cursors visit them.
extern const CursorDecl kS20PWoche;
extern const CursorDecl kS20PWoche_Sel;

// The whole file at the command-line path: 0, 1 or 2.
ExportResult Fill_MGSST20P(Context& ctx);

// The readers of one control area (at most 5 characters), added to mgsst20p_upd.imp in the
// command-line directory: 0, 1 or 2.
ExportResult Fill_MGSST20P_Upd(Context& ctx, std::string_view control_area);

}  // namespace zeklor
