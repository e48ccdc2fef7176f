// Badges and their holders: QVSYSTEM.QVS301ASW (badges), QVSYSTEM.QVS113AWV (badge sites),
// and per regular tenant its employees qvs300pnr and personnel master PERSONALSTAMM.
//
// Every regular tenant gets --badges-per-tenant badges, one holder each. The validity of
// badge i follows badge_validity(i): most are valid, some expired yesterday or a month ago,
// some start tomorrow, a few are valid without a start date. Some holders are missing from
// PERSONALSTAMM, some badges have no change time (NULL ASWDAT).
#include <array>

#include "demo.h"

namespace zeklor::demo {

namespace {

// The order of the columns is the order of the values in badges.add below, which are matched by
// position: a column added, removed or moved here needs the same change there. The other column
// lists are tied to their add calls in the same way.
constexpr std::array kBadgeColumns{
    Column{"ASWNUM", ColumnType::Text}, Column{"ASWGVO", ColumnType::Text},
    Column{"ASWGBI", ColumnType::Text}, Column{"ASWPNR", ColumnType::Text},
    Column{"ASWBKL", ColumnType::Text}, Column{"ASWPIN", ColumnType::Text},
    Column{"ASWGRP", ColumnType::Text}, Column{"ASWLIZ", ColumnType::Text},
    Column{"ASWMND", ColumnType::Text}, Column{"ASWATP", ColumnType::Text},
    Column{"ASWAAN", ColumnType::Text}, Column{"ASWSTA", ColumnType::Integer},
    Column{"ASWDAT", ColumnType::Text}, Column{"ASWERF", ColumnType::Text},
};

constexpr std::array kSiteColumns{
    Column{"AWVNUM", ColumnType::Text},
    Column{"AWVSTO", ColumnType::Text},
    Column{"AWVCOD", ColumnType::Text},
};

constexpr std::array kEmployeeColumns{
    Column{"PNRNUM", ColumnType::Text}, Column{"PNRNAM", ColumnType::Text},
    Column{"PNRSPR", ColumnType::Text}, Column{"PNRMTA", ColumnType::Text},
    Column{"PNRSAL", ColumnType::Text},
};

constexpr std::array kPersonnelColumns{
    Column{"PstPnrNum", ColumnType::Text},
    Column{"PstZuoKst", ColumnType::Text},
    Column{"PstBsvKal", ColumnType::Text},
};

constexpr std::array<std::string_view, 24> kFirstNames{
    "Anna",   "Jonas", "Lea",    "Lukas",  "Marie", "Felix",  "Sophie", "Paul",
    "Laura",  "Tim",   "Julia",  "Jan",    "Sarah", "Niklas", "Lena",   "Tobias",
    "Hannah", "Max",   "Katrin", "Stefan", "Jörg",  "Sabine", "Uwe",    "Gülay"};

// The umlauts fit into Latin-1, but the dotless i of the last name does not, so the data also
// holds a character that a conversion to Latin-1 cannot keep.
constexpr std::array<std::string_view, 24> kLastNames{
    "Müller", "Schmidt",    "Schneider", "Fischer", "Weber",  "Meyer",    "Wagner",  "Becker",
    "Schulz", "Hoffmann",   "Koch",      "Richter", "Wolf",   "Schröder", "Neumann", "Schwarz",
    "Braun",  "Zimmermann", "Krüger",    "Lange",   "Werner", "Krause",   "Köhler",  "Yılmaz"};

constexpr std::array<std::string_view, 5> kUsers{"ADMIN", "QVADMIN", "personal", "pforte",
                                                 "s.becker"};

}  // namespace

// Badge 41 gets 0000042 behind the tenant number. The numbers stay unique as long as the tenant
// numbers have one length and the running number fits into 7 digits.
std::string badge_number(const DemoTenant& tenant, std::int64_t i) {
    // Unique across tenants: the tenant number in front of a running number.
    return tenant.number + zero_padded(i + 1, 7);
}

// Counts from 000001 for each tenant, so the same number occurs under several tenants; the
// employee tables keep them apart by lying in the tenant's own schema.
std::string personnel_number(std::int64_t i) {
    return zero_padded(i + 1, 6);
}

// Depends on the index alone, so the kind of a badge can be told without the random generator. In
// each run of 20 badges 16 are valid and each other kind occurs once: badges 7, 27 and 47 expired
// yesterday.
BadgeValidity badge_validity(std::int64_t i) {
    switch (i % 20) {
        case 7:
            return BadgeValidity::ExpiredYesterday;
        case 13:
            return BadgeValidity::ExpiredLastMonth;
        case 17:
            return BadgeValidity::StartsTomorrow;
        case 19:
            return BadgeValidity::NoStartDate;
        default:
            return BadgeValidity::Valid;
    }
}

// Leaves out holders 11, 36, 61 and so on, one in 25. These indexes leave 1 when divided by 5,
// which none of the special cases 7, 13, 17 and 19 of badge_validity does, so a holder missing
// here has a valid badge. Changing either cycle can change that.
bool in_personnel_master(std::int64_t i) {
    return i % 25 != 11;
}

void generate_badges(Database& db, DemoContext& context) {
    TableWriter badges(db, "QVSYSTEM", "QVS301ASW", kBadgeColumns);
    TableWriter sites(db, "QVSYSTEM", "QVS113AWV", kSiteColumns);
    // One generator serves all tenants in turn, so a draw added, dropped or moved below also
    // changes the values drawn after it, for later tenants too.
    Random rng(context.options.seed, "badges");
    const auto today = context.today;
    using std::chrono::days;

    for (const DemoTenant& tenant : context.tenants) {
        // Has to come before the writers below, which dereference the tenant's schema.
        if (!tenant.regular()) continue;
        // Employees and personnel lie in a schema per tenant and need new writers for each, while
        // badges and sites share one table across all tenants.
        TableWriter employees(db, *tenant.schema, "qvs300pnr", kEmployeeColumns);
        TableWriter personnel(db, *tenant.schema, "PERSONALSTAMM", kPersonnelColumns);
        for (std::int64_t i = 0; i < context.options.badges_per_tenant; ++i) {
            std::string number = badge_number(tenant, i);
            std::string pnr = personnel_number(i);
            std::optional<std::string> from, until;
            // A date that a case leaves unset stays empty: a valid badge may have no end, one that
            // starts tomorrow has none, and NoStartDate sets only the end. The fixed distances
            // count from context.today, so the kinds hold for that day and the data ages
            // afterwards.
            switch (badge_validity(i)) {
                case BadgeValidity::Valid:
                    from = iso_date(today - days(rng.between(30, 3000)));
                    if (rng.chance(30)) until = iso_date(today + days(rng.between(1, 700)));
                    break;
                case BadgeValidity::ExpiredYesterday:
                    from = iso_date(today - days(400));
                    until = iso_date(today - days(1));
                    break;
                case BadgeValidity::ExpiredLastMonth:
                    from = iso_date(today - days(900));
                    until = iso_date(today - days(30));
                    break;
                case BadgeValidity::StartsTomorrow:
                    from = iso_date(today + days(1));
                    break;
                case BadgeValidity::NoStartDate:
                    until = iso_date(today + days(365));
                    break;
            }
            std::optional<std::string> changed;
            // Badges 4, 13, 22 and so on have no change time. As 9 and 20 share no factor, each
            // kind of validity meets a missing change time within 180 badges; badge 13, expired
            // last month, is the first special one.
            if (i % 9 != 4) {
                changed = iso_date_time(today - days(rng.between(0, 500)),
                                        std::chrono::seconds(rng.between(6 * 3600, 20 * 3600)));
            }
            // The elements of a braced list are evaluated from left to right, so moving a value
            // also moves its draw.
            badges.add({number, from, until, pnr, zero_padded(rng.between(1, 12), 2),
                        rng.chance(60) ? Value(zero_padded(rng.between(0, 9999), 4)) : Value(),
                        zero_padded(rng.between(1, 5), 2), context.licence, tenant.number,
                        rng.chance(90) ? "1" : "2", rng.chance(20) ? "Besucherausweis" : "",
                        rng.chance(95) ? Value(std::int64_t{0}) : Value(), changed,
                        rng.pick(kUsers)});
            sites.add({number, tenant.site, rng.chance(80) ? "01" : "02"});
            std::string name =
                std::string(rng.pick(kLastNames)) + ", " + std::string(rng.pick(kFirstNames));
            employees.add({pnr, name, rng.chance(85) ? "D" : "E", rng.chance(70) ? "1" : "2",
                           zero_padded(rng.between(1, 9), 2)});
            // Only the row in PERSONALSTAMM is left out; the holder is still in qvs300pnr and
            // still has a badge and a site.
            if (in_personnel_master(i)) {
                personnel.add(
                    {pnr, "KST" + zero_padded(rng.between(100, 999), 4),
                     rng.chance(80) ? Value(zero_padded(rng.between(1, 9), 3)) : Value()});
            }
        }
        // Has to happen inside the loop, as both writers end with this tenant's pass.
        personnel.index_trimmed("PstPnrNum");
        employees.index("PNRNUM");
    }
    // The keys the badge queries select and join on.
    badges.index_trimmed("ASWMND");
    badges.index("ASWNUM");
    sites.index("AWVNUM");
    sites.index_trimmed("AWVNUM", true);
}

}  // namespace zeklor::demo
