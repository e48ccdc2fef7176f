// The weekly time-zone records as the three nested cursors read them (day list, time zones
// of each day, opening times of each time zone), each opened afresh: the reference that the
// file's one statement must give record for record. The cursors are declared here, with the
// day list's text as it was first written; the tool no longer sends them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/context.h"

namespace zeklor::test {

// The records of the whole system, or of `control_area` when given; nothing when a cursor
// failed.
std::optional<std::string> nested_20p_records(Context& ctx,
                                              std::optional<std::string_view> control_area);

}  // namespace zeklor::test
