// Employee detail file MDT: the single days of the employees' status periods that have a
// day entry with target time, one record per badge valid now and day.
#pragma once

#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMdtLayout;

// The detail-day cursor (SQLOpenMdt / SQLFetchMdt / SQLCloseMdt).
extern const CursorDecl kMdt;

// The detail status of a fetched status text: "2", "3", or "0" for any status the terminal
// does not know as a day.
std::string_view mdt_status(const char* fetched);

ExportResult Fill_Mdt(Context& ctx);

}  // namespace zeklor
