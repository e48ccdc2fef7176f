// Cost-centre file KST: the active cost centres of every tenant, block by block.
#pragma once

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kKstLayout;

// The cost-centre cursor (SQL_Open_Kst / SQL_Fetch_Kst / SQL_Close_Kst).
extern const CursorDecl kKst;

ExportResult Fill_Kst(Context& ctx);

}  // namespace zeklor
