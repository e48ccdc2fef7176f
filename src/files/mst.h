// Employee status file MST: per tenant, the status periods of its employees that end in the
// last fifteen months or later, each with the badge its employee holds today (or a
// substitute number), its function code, cost centre and assignment.
#pragma once

#include <string>
#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kMstLayout;

// The status-period cursor (SQLOpenMst / SQLFetchMst / SQLCloseMst); it binds the tenant
// number.
extern const CursorDecl kMst;

// The written status of a fetched status text: 8 to 15 map onto the terminal's codes,
// anything else stays as it is.
std::string_view mst_status(const char* fetched);

// hhmm from the server's "hh:mi", each piece taken only as far as the text reaches.
std::string mst_start_time(std::string_view hh_mi);

ExportResult Fill_Mst(Context& ctx);

}  // namespace zeklor
