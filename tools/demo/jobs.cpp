// The download jobs QVSYSTEM.QvsAswDnl of the selective run. Each names badges of the
// regular tenants by badge_number(); their rows are given out of DnlLfd order on purpose.
//   DEMOJOB0000001  three badges of tenants 1 and 2
//   DEMOJOB0000002  a second row naming a tenant the tenant table does not hold: only the
//                   first row is written
//   DEMOJOB0000003  a row without badge number (writes nothing), then a badge
//   DEMOJOB0001000  1,000 valid badges spread evenly over the regular tenants, for the
//                   benchmarks; only when every tenant has enough badges for its share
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

constexpr std::int64_t kLargeJobRows = 1000;

// Row k of the large job names a badge of tenant k modulo the tenant count, the (k / that
// count)-th of the tenant's share, taken at an even stride through its badges and moved on
// to the next valid one. No two invalid badges are neighbours (badge_validity), so a
// stride of at least two always finds one of its own.
void add_large_job(TableWriter& jobs, const DemoContext& context,
                   const std::vector<const DemoTenant*>& regular) {
    const auto tenants = static_cast<std::int64_t>(regular.size());
    const std::int64_t share = (kLargeJobRows + tenants - 1) / tenants;
    const std::int64_t stride = context.options.badges_per_tenant / share;
    if (stride < 2) return;
    for (std::int64_t k = 0; k < kLargeJobRows; ++k) {
        const DemoTenant& tenant = *regular[static_cast<std::size_t>(k % tenants)];
        std::int64_t i = (k / tenants) * stride;
        while (badge_validity(i) != BadgeValidity::Valid) ++i;
        jobs.add({"DEMOJOB0001000", k + 1, tenant.number, context.licence, badge_number(tenant, i),
                  1, 0, 0, "", 0, "QVADMIN"});
    }
}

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
    jobs.add({"DEMOJOB0000002", 2, "99999", context.licence, badge_number(first, 0), 1, 0, 0, "", 0,
              "QVADMIN"});
    add("DEMOJOB0000002", 3, first, badge_number(first, 2));

    add("DEMOJOB0000003", 1, second, "");
    add("DEMOJOB0000003", 2, second, badge_number(second, 0));

    add_large_job(jobs, context, regular);
}

}  // namespace zeklor::demo
