// Balance file SLD: for every badge valid now, tenant by tenant, the holder's balances of
// the last recorded day, the holiday figures, the configured flexible fields, a bonus text
// for the tenants of the bonus site and the traffic-light value.
#pragma once

#include "state/context.h"

namespace zeklor {

// Type SLD: 0 written, 1 file not opened, 2 query failed.
int Fill_Sald(Context& ctx);

}  // namespace zeklor
