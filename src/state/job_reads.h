// What a selective job reads once and keeps for the rest of the job: the terminal plan
// records of each control area (the same for every badge whose classes reach it), the
// control areas of each authorisation class and the schema of each tenant. Emptied when an
// attempt of a job starts and when it ends, so an attempt after a reconnect reads afresh.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zeklor {

// The formatted records (each a line with its line end) one plan writer wrote for one
// control area.
using PlanLines = std::vector<std::string>;

struct JobReads {
    // By control area, one map per terminal plan update file.
    std::map<std::string, PlanLines, std::less<>> mgsst20p;
    std::map<std::string, PlanLines, std::less<>> mgsst35p;
    std::map<std::string, PlanLines, std::less<>> mgsst41p;
    // By authorisation class: its control areas in the order the database gave them.
    std::map<std::string, std::vector<std::string>, std::less<>> control_areas;
    // By tenant number and licence number: the tenant's schema.
    std::map<std::pair<std::string, std::string>, std::string> schemas;
    // False outside a selective job: nothing is kept.
    bool active = false;

    void clear() { *this = JobReads{}; }
};

}  // namespace zeklor
