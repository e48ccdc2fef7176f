// The selective update run: the rows of one download job name badges; their records, and
// the terminal plan records of the control areas of their classes, go to the update files.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "state/context.h"
#include "state/update_files.h"

namespace zeklor {

// The rows of one download job (the job key bound), in their order, and the control areas
// of one class (the class bound): both diagnostic.
extern const CursorDecl kQvsAswDnl;
extern const CursorDecl kZKOzurBKL;

// One row of a download job; only tenant, licence and badge steer the run.
struct AswDnlRecord {
    std::string key;
    std::string tenant;   // DnlMnd: the tenant number its writers are handed
    std::string licence;  // DnlLiz
    std::string badge;    // DnlAsw: an empty one writes nothing
};

// A writer of an update file, for the tenant of a job row (its licence, number and schema):
// the badge or the control area its file's key names; kWritten, or its failure.
using UpdateWriter =
    std::function<ExportResult(Context&, const TenantRow& tenant, std::string_view key)>;

// The writers a job row calls, by update file, in the order of kUpdateFiles.
struct SelectiveWriters {
    std::array<UpdateWriter, kUpdateFileCount> update;
    // The classes the class writer left in the badge class list, in list order; and how
    // to empty that list.
    std::function<std::vector<std::string>(const Context&)> classes;
    std::function<void(Context&)> clear_classes;
    // The look-ahead (both or neither): what the badge writer will read for a block of badges
    // of one tenant, and what the class writer will read for a block of badges.
    std::function<void(Context&, const TenantRow& tenant, std::span<const std::string> badges)>
        read_badges;
    std::function<void(Context&, std::span<const std::string> badges)> read_classes;

    UpdateWriter& operator[](const UpdateFile& file) { return update[file.index]; }
    const UpdateWriter& operator[](const UpdateFile& file) const { return update[file.index]; }
};

// The writers of this build.
SelectiveWriters default_selective_writers();

struct SelectiveLimits {
    // Rows the job list may hold; a job with more is treated as a list that cannot grow.
    std::size_t max_job_rows = std::numeric_limits<std::size_t>::max();
    // What the job reads once is kept for its later rows (see JobReads); without it every
    // row asks the database again, as each writer on its own does.
    bool keep_reads = true;
};

// kWritten every row processed; kListCannotGrow the job list cannot grow; a failing
// writer's own result; kQueryFailed for any other failure.
ExportResult Fill_SelAswDnl(Context& ctx, std::string_view job_key,
                            const SelectiveWriters& writers = default_selective_writers(),
                            const SelectiveLimits& limits = {});

}  // namespace zeklor
