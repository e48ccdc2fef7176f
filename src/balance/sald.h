// Balance file SLD: for every badge valid now, tenant by tenant, the holder's balances of
// the last recorded day, the holiday figures, the configured flexible fields, a bonus text
// for the tenants of the bonus site and the traffic-light value.
#pragma once

#include "frame/export_frame.h"
#include "state/context.h"

namespace zeklor {

// Type SLD: 0 written, 1 file not opened, 2 query failed.
ExportResult Fill_Sald(Context& ctx);

}  // namespace zeklor
