// Authorisation classes of the badges and the holders' BsvMap values:
// QVSYSTEM.QVS301BKL (the class assignments of every badge of the regular tenants) and, per
// regular tenant, Qvs310Bsv (the BsvMap assignments of the badge holders).
//
// Every badge has one to three current classes out of 01..12 (the classes of ASWBKL), by
// its number i: some have a further class that ended yesterday (i % 10 == 3) or starts
// tomorrow (i % 10 == 6), a first class valid until today (i % 15 == 5) or from today
// (i % 12 == 8), a duplicated row (i % 20 == 11), or classes stored padded with blanks as
// a char(5) column keeps them (i % 16 == 9). BKLSTM is 0 or 1, sometimes NULL.
//
// Holders by i, the first rule that matches: no BsvMap row (i % 11 == 3), a current row with BsvMap
// NULL (i % 13 == 5), only a row that ended ten days ago (i % 17 == 2), only one that starts
// tomorrow (i % 19 == 4), two current rows of which the newer counts (i % 23 == 9); the others one
// current row, some after an older closed one (i % 7 == 1).
#include <algorithm>
#include <array>
#include <vector>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kClassColumns{
    Column{"BKLASW", ColumnType::Text},    Column{"BKLBKL", ColumnType::Text},
    Column{"BKLLIZ", ColumnType::Text},    Column{"BKLMND", ColumnType::Text},
    Column{"BKLSTM", ColumnType::Integer}, Column{"BKLGVO", ColumnType::Text},
    Column{"BKLGBI", ColumnType::Text},
};

constexpr std::array kBsvColumns{
    Column{"BsvPnr", ColumnType::Text},
    Column{"BsvMap", ColumnType::Integer},
    Column{"BsvGvo", ColumnType::Text},
    Column{"BsvGbi", ColumnType::Text},
};

constexpr int kClasses = 12;

// `count` different classes out of 01..12, in random order.
std::vector<std::string> pick_classes(Random& rng, int count) {
    std::vector<int> all(kClasses);
    for (int c = 0; c < kClasses; ++c) all[static_cast<std::size_t>(c)] = c + 1;
    std::vector<std::string> picked;
    for (int n = 0; n < count; ++n) {
        std::size_t at = static_cast<std::size_t>(rng.below(all.size()));
        picked.push_back(zero_padded(all[at], 2));
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return picked;
}

// A class as a char(5) column keeps it: padded with blanks.
std::string padded(std::string text) {
    text.resize(std::max<std::size_t>(text.size(), 5), ' ');
    return text;
}

void add_classes(TableWriter& table, Random& rng, const DemoContext& context,
                 const DemoTenant& tenant, std::int64_t i) {
    using std::chrono::days;
    const auto today = context.today;
    std::string badge = badge_number(tenant, i);
    bool pad = i % 16 == 9;
    auto stm = [&rng]() { return rng.chance(10) ? Value() : Value(rng.chance(70) ? 0 : 1); };
    auto add = [&](const std::string& cls, Value from, Value until) {
        table.add(
            {badge, pad ? padded(cls) : cls, context.licence, tenant.number, stm(), from, until});
    };

    int current = static_cast<int>(rng.between(1, 3));
    int extra = (i % 10 == 3 || i % 10 == 6) ? 1 : 0;
    std::vector<std::string> classes = pick_classes(rng, current + extra);
    for (int n = 0; n < current; ++n) {
        const std::string& cls = classes[static_cast<std::size_t>(n)];
        std::optional<std::string> from = iso_date(today - days(rng.between(10, 900)));
        std::optional<std::string> until;
        if (rng.chance(25)) until = iso_date(today + days(rng.between(1, 400)));
        if (n == 0 && i % 15 == 5) until = iso_date(today);
        if (n == 0 && i % 12 == 8) from = iso_date(today);
        add(cls, from, until);
        if (n == 0 && i % 20 == 11) add(cls, from, until);
    }
    if (i % 10 == 3) {
        add(classes.back(), iso_date(today - days(200)), iso_date(today - days(1)));
    } else if (i % 10 == 6) {
        add(classes.back(), iso_date(today + days(1)), std::nullopt);
    }
}

void add_bsv(TableWriter& table, Random& rng, const DemoContext& context, std::int64_t i) {
    using std::chrono::days;
    const auto today = context.today;
    std::string pnr = personnel_number(i);
    auto map = [&rng]() { return Value(rng.between(1, 4)); };
    if (i % 11 == 3) return;
    if (i % 13 == 5) {
        table.add({pnr, Value(), iso_date(today - days(rng.between(10, 1000))), Value()});
    } else if (i % 17 == 2) {
        table.add({pnr, map(), iso_date(today - days(400)), iso_date(today - days(10))});
    } else if (i % 19 == 4) {
        table.add({pnr, map(), iso_date(today + days(1)), Value()});
    } else if (i % 23 == 9) {
        table.add({pnr, 1, iso_date(today - days(1500)), Value()});
        table.add({pnr, 2, iso_date(today - days(20)), Value()});
    } else {
        auto from = today - days(rng.between(10, 1000));
        if (i % 7 == 1) {
            table.add({pnr, map(), iso_date(from - days(700)), iso_date(from - days(1))});
        }
        table.add({pnr, map(), iso_date(from), Value()});
    }
}

}  // namespace

void generate_classes(Database& db, DemoContext& context) {
    TableWriter classes(db, "QVSYSTEM", "QVS301BKL", kClassColumns);
    Random rng(context.options.seed, "classes");
    for (const DemoTenant& tenant : context.tenants) {
        if (!tenant.regular()) continue;
        TableWriter bsv(db, *tenant.schema, "Qvs310Bsv", kBsvColumns);
        for (std::int64_t i = 0; i < context.options.badges_per_tenant; ++i) {
            add_classes(classes, rng, context, tenant, i);
            add_bsv(bsv, rng, context, i);
        }
        bsv.index_trimmed("BsvPnr");
    }
    classes.index_trimmed("BKLASW", true);
}

}  // namespace zeklor::demo
