// The tenant table QVSYSTEM.QVS112MND.
//
// Regular tenants 00001..N (MNDKON 0, schema MANDANT1..MANDANTN), then two more rows the
// tool must pass over: tenant N+1 is being set up and has no schema yet, tenant N+2 is the
// group consolidation (MNDKON 1). Among the regular tenants (folded onto the first ones when
// there are fewer than four):
//   tenant 2  the one tenant at site 42381; its change date is a date alone
//   tenant 3  a name of 60 characters (the name field holds 50); status NULL
//   tenant 4  no change date (NULL); with fewer tenants the set-up row has none instead
#include <algorithm>
#include <array>
#include <set>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kColumns{
    Column{"MNDLIZ", ColumnType::Text},    Column{"MNDNUM", ColumnType::Text},
    Column{"MNDNA1", ColumnType::Text},    Column{"MNDSTA", ColumnType::Integer},
    Column{"MNDDAT", ColumnType::Text},    Column{"MNDERF", ColumnType::Text},
    Column{"MNDKON", ColumnType::Integer}, Column{"MNDSCH", ColumnType::Text},
    Column{"MNDSTO", ColumnType::Text},
};

constexpr std::string_view kOneOffSite = "42381";
// Postal codes of other sites; kOneOffSite is not among them.
constexpr std::array<std::string_view, 16> kSites{
    "10115", "80331", "20095", "50667", "60311", "70173", "40213", "04109",
    "01067", "30159", "90402", "28195", "44135", "45127", "68159", "24103"};

constexpr std::array<std::string_view, 30> kFamilyNames{
    "Müller", "Schmidt",    "Schneider", "Fischer", "Weber",  "Meyer",    "Wagner",  "Becker",
    "Schulz", "Hoffmann",   "Koch",      "Richter", "Wolf",   "Schröder", "Neumann", "Schwarz",
    "Braun",  "Zimmermann", "Hartmann",  "Krüger",  "Lange",  "Werner",   "Krause",  "Lehmann",
    "Köhler", "Huber",      "Kaiser",    "Fuchs",   "Peters", "Vogel"};

constexpr std::array<std::string_view, 20> kTrades{
    "Metallbau",         "Logistik",       "Präzisionstechnik",
    "Kunststofftechnik", "Lebensmittel",   "Bau",
    "Elektrotechnik",    "Feinmechanik",   "Druckerei",
    "Verpackungen",      "Gebäudedienste", "Maschinenbau",
    "Möbelwerke",        "Spedition",      "Textilwerk",
    "Brauerei",          "Autohaus",       "Sanitärtechnik",
    "Holzbau",           "Werkzeugbau"};

constexpr std::array<std::string_view, 8> kLegalForms{
    "GmbH", "GmbH & Co. KG", "AG", "KG", "OHG", "e.K.", "SE", "GmbH & Co. OHG"};

constexpr std::array<std::string_view, 6> kUsers{"ADMIN",    "QVADMIN",  "m.schulz",
                                                 "k.wagner", "s.becker", "personal"};

// Exactly 60 characters; the first 50 end inside a word, so a cut shows.
constexpr std::string_view kLongName =
    "Rheinische Stahl- und Anlagenbau Verwaltungsgesellschaft mbH";
static_assert(kLongName.size() == 60);

constexpr std::size_t kNameWidth = 50;

std::string company_name(Random& rng) {
    std::string family(rng.pick(kFamilyNames));
    std::string form(rng.pick(kLegalForms));
    if (rng.chance(25)) {
        std::string partner(rng.pick(kFamilyNames));
        if (partner != family) {
            return family + " & " + partner + " " + form;
        }
    }
    return family + " " + std::string(rng.pick(kTrades)) + " " + form;
}

// A name not used yet that fits the name field (measured in UTF-8 bytes here, so it fits
// the more once stored single-byte).
std::string unique_company_name(Random& rng, std::set<std::string>& used) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = company_name(rng);
        if (name.size() <= kNameWidth && used.insert(name).second) {
            return name;
        }
    }
    // More tenants than combinations: number the name to keep it unique.
    std::string name = company_name(rng).substr(0, kNameWidth - 6) + " " +
                       zero_padded(static_cast<std::int64_t>(used.size() + 1), 5);
    used.insert(name);
    return name;
}

// A change some time in the past two years, during working hours.
std::string change_date_time(Random& rng, std::chrono::sys_days today) {
    std::chrono::days back(rng.between(1, 730));
    constexpr std::int64_t kFrom = std::chrono::seconds(std::chrono::hours(6)).count();
    constexpr std::int64_t kTo = std::chrono::seconds(std::chrono::hours(20)).count() - 1;
    std::chrono::seconds time(rng.between(kFrom, kTo));
    return iso_date_time(today - back, time);
}

}  // namespace

void generate_tenants(Database& db, DemoContext& context) {
    Random rng(context.options.seed, "tenants");
    const int count = context.options.tenants;
    const int site_tenant = std::min(2, count);
    const int long_name_tenant = std::min(3, count);
    const int undated_tenant = count >= 4 ? 4 : 0;  // 0: the set-up row instead

    context.licence = zero_padded(rng.between(1, 99999), 5);
    TableWriter table(db, "QVSYSTEM", "QVS112MND", kColumns);
    std::set<std::string> used_names;

    for (int i = 1; i <= count; ++i) {
        DemoTenant tenant{zero_padded(i, 5), "MANDANT" + std::to_string(i), false,
                          std::string(rng.pick(kSites))};
        if (i == site_tenant) {
            tenant.site = kOneOffSite;
        }
        std::string name =
            i == long_name_tenant ? std::string(kLongName) : unique_company_name(rng, used_names);
        std::optional<std::int64_t> status = 0;
        if (i == long_name_tenant) {
            status.reset();
        }
        std::optional<std::string> changed = change_date_time(rng, context.today);
        if (i == site_tenant) {
            changed = iso_date(context.today - std::chrono::days(rng.between(1, 365)));
        } else if (i == undated_tenant) {
            changed.reset();
        }
        table.add({context.licence, tenant.number, name, status, changed, rng.pick(kUsers), 0,
                   tenant.schema, tenant.site});
        context.tenants.push_back(std::move(tenant));
    }

    DemoTenant setup{zero_padded(count + 1, 5), std::nullopt, false, std::string(rng.pick(kSites))};
    std::optional<std::string> setup_changed;
    if (undated_tenant != 0) {
        setup_changed = change_date_time(rng, context.today);
    }
    table.add({context.licence, setup.number, "Neuer Mandant (in Einrichtung)", 0, setup_changed,
               "QVADMIN", 0, setup.schema, setup.site});
    context.tenants.push_back(std::move(setup));

    DemoTenant group{zero_padded(count + 2, 5), "MANDANT" + std::to_string(count + 2), true,
                     std::string(rng.pick(kSites))};
    std::string group_name =
        std::string(rng.pick(kFamilyNames)) + " Holding AG (Konzernkonsolidierung)";
    table.add({context.licence, group.number, group_name, 0, change_date_time(rng, context.today),
               "ADMIN", 1, group.schema, group.site});
    context.tenants.push_back(std::move(group));
}

}  // namespace zeklor::demo
