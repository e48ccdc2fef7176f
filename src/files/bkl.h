// Authorisation-class file BKL: the authorisation classes assigned to every badge today, one
// record per badge and class, from the one assignment table of the system schema (no tenant
// loop). The class writer of a selective run writes the classes of one badge to the class
// update file and hands them to the selective run in the badge class list.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/block_lookup.h"
#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/bkl_list.h"

namespace zeklor {

struct Context;

// badge number, class, licence number, tenant number, BKLSTM. The last field is one column
// wide; a longer decimal text is written in full and moves the "x" to the right.
extern const RecordLayout kBklLayout;

// The current assignments of all badges, and of one badge (its number bound).
extern const CursorDecl kAswBkl;
extern const CursorDecl kAswBklSel;
// The selective query for a block of a job's badges.
extern const BlockQuery kAswBklSelBlock;

// Type BKL: 0 written, 1 file not opened, 2 query failed.
ExportResult Fill_AswBkl(Context& ctx);

// The classes of one badge into "<target directory>//aswbkl_upd.imp" (replaced by the first
// successful opening of the process, appended to afterwards), each row also appended to
// ctx.state.badge_classes, which only the selective run empties. 0, 1, 2 as above, or 3
// when the list cannot be grown (the list is then emptied).
ExportResult Fill_AswBklUpd(Context& ctx, std::string_view badge);

// A selective job's look-ahead: the current class rows of `badges`, read for the block at
// once and kept in the job's reads (JobReads::class_rows) for Fill_AswBklUpd, which then
// grows the badge class list, writes and logs as with its own cursor. A badge with a value
// cut, and every badge of a failed block, is left to its own cursor. Nothing outside a job,
// nor for fewer than two badges.
void read_class_block(Context& ctx, std::span<const std::string> badges);

}  // namespace zeklor
