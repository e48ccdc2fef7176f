// Function-code file FCD: per tenant, the function codes marked for the terminals.
#pragma once

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kFcdLayout;

// The function-code cursor (SQLOpenFcd / SQLFetchFcd / SQLCloseFcd).
extern const CursorDecl kFcd;

ExportResult Fill_Fcd(Context& ctx);

}  // namespace zeklor
