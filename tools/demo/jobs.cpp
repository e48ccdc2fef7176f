// The download jobs QVSYSTEM.QvsAswDnl of the selective run. Each names badges of the
// regular tenants by badge_number(); their rows are given out of DnlLfd order on purpose.
//   DEMOJOB0000001  three badges of tenants 1 and 2
//   DEMOJOB0000002  a second row naming a tenant the tenant table does not hold: only the
//                   first row is written
//   DEMOJOB0000003  a row without badge number (writes nothing), then a badge
#include <array>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kColumns{
    Column{"DnlKey", ColumnType::Text},    Column{"DnlLfd", ColumnType::Integer},
    Column{"DnlMnd", ColumnType::Text},    Column{"DnlLiz", ColumnType::Text},
    Column{"DnlAsw", ColumnType::Text},    Column{"DnlKze", ColumnType::Integer},
    Column{"DnlKzu", ColumnType::Integer}, Column{"DnlKmp", ColumnType::Integer},
    Column{"DnlBkl", ColumnType::Text},    Column{"DnlSta", ColumnType::Integer},
    Column{"DnlErf", ColumnType::Text},
};

}  // namespace

void generate_jobs(Database& db, DemoContext& context) {
    TableWriter jobs(db, "QVSYSTEM", "QvsAswDnl", kColumns);
    std::vector<const DemoTenant*> regular;
    for (const DemoTenant& tenant : context.tenants) {
        if (tenant.regular()) regular.push_back(&tenant);
    }
    if (regular.empty() || context.options.badges_per_tenant < 3) return;
    const DemoTenant& first = *regular.front();
    const DemoTenant& second = *regular[regular.size() > 1 ? 1 : 0];
    auto add = [&](const char* key, int lfd, const DemoTenant& tenant, std::string badge) {
        jobs.add({key, lfd, tenant.number, context.licence, badge, 1, 0, 0, "", 0, "QVADMIN"});
    };
    add("DEMOJOB0000001", 3, first, badge_number(first, 2));
    add("DEMOJOB0000001", 1, first, badge_number(first, 0));
    add("DEMOJOB0000001", 2, second, badge_number(second, 1));

    add("DEMOJOB0000002", 1, first, badge_number(first, 1));
    jobs.add({"DEMOJOB0000002", 2, "99999", context.licence, badge_number(first, 0), 1, 0, 0,
              "", 0, "QVADMIN"});
    add("DEMOJOB0000002", 3, first, badge_number(first, 2));

    add("DEMOJOB0000003", 1, second, "");
    add("DEMOJOB0000003", 2, second, badge_number(second, 0));
}

}  // namespace zeklor::demo
