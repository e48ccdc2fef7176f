// What a selective job reads once and keeps for the rest of the job: the badge records and
// class rows of its badges, read a block of badges at a time, the terminal plan records of
// each control area (the same for every badge whose classes reach it), the control areas of
// each authorisation class and the schema of each tenant. Emptied when an attempt of a job
// starts and when it ends, so an attempt after a reconnect reads afresh.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/cursor.h"
#include "state/update_files.h"

namespace zeklor {

// Formatted records, each a line with its line end.
using PlanLines = std::vector<std::string>;

// A badge of a tenant: schema, tenant number, badge number.
using TenantBadge = std::tuple<std::string, std::string, std::string>;

struct JobReads {
    // By schema, tenant and badge: the records of the badge update file for the badge, read
    // with a block of the job's badges; nothing where the block could not answer as the
    // badge's own reads would, which the badge writer then makes itself.
    std::map<TenantBadge, std::optional<PlanLines>> badge_records;
    // By badge number: its current class rows in the order of the class update, read with a
    // block of the job's badges; nothing where the class writer reads them itself.
    std::map<std::string, std::optional<std::vector<RowRecord>>, std::less<>> class_rows;
    // By update file (its index; the files written per control area) and control area.
    std::array<std::map<std::string, PlanLines, std::less<>>, kUpdateFileCount> plan_records;
    // By authorisation class: its control areas in the order the database gave them.
    std::map<std::string, std::vector<std::string>, std::less<>> control_areas;
    // By tenant number and licence number: the tenant's schema.
    std::map<std::pair<std::string, std::string>, std::string> schemas;
    // False outside a selective job: nothing is kept.
    bool active = false;

    void clear() { *this = JobReads{}; }
};

}  // namespace zeklor
