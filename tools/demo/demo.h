// The demo database generator: its options, what the generators share while they run, a
// deterministic pseudo-random source, dates relative to the local today, and the list of
// table generators.
#pragma once

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table_writer.h"

namespace zeklor::demo {

struct Options {
    std::string out;                      // database file to write (replaced when present)
    int tenants = 4;                      // regular tenants (MNDKON 0, with a schema)
    std::int64_t badges_per_tenant = 50;  // badges of each regular tenant
    std::uint64_t seed = 1;               // same seed, same options, same database
};

// One row of the tenant table, as later generators need it.
struct DemoTenant {
    std::string number;                 // MNDNUM
    std::optional<std::string> schema;  // MNDSCH
    bool consolidated = false;          // MNDKON 1
    std::string site;                   // MNDSTO

    // A tenant the tool works on: MNDKON 0 and a schema.
    bool regular() const { return !consolidated && schema.has_value(); }
};

// State shared by the generators of one run, in the order they run.
struct DemoContext {
    Options options;
    std::chrono::sys_days today;      // the machine's local date when the run started
    std::string licence;              // licence number of the installation (MNDLIZ)
    std::vector<DemoTenant> tenants;  // every row of the tenant table, in table order
};

// SplitMix64: a small generator whose sequence is fixed by its seed on every platform
// (unlike the standard distributions). Each generator draws from a stream of its own, so
// adding a table does not change the data of the others.
class Random {
  public:
    Random(std::uint64_t seed, std::string_view stream);

    std::uint64_t next();
    // Uniform in [0, bound); bound must be positive.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high]; low <= high.
    std::int64_t between(std::int64_t low, std::int64_t high);
    // True with `percent` per cent probability.
    bool chance(unsigned percent) { return below(100) < percent; }

    // One element of a non-empty array or vector.
    template <typename Items>
    const auto& pick(const Items& items) {
        return items[static_cast<std::size_t>(below(std::size(items)))];
    }

  private:
    std::uint64_t state_;
};

// The local date now, as date('now','localtime') of SQLite gives it.
std::chrono::sys_days local_today();
// "YYYY-MM-DD".
std::string iso_date(std::chrono::sys_days day);
// "YYYY-MM-DD HH:MM:SS"; `time_of_day` is below a day.
std::string iso_date_time(std::chrono::sys_days day, std::chrono::seconds time_of_day);
// `number` with leading zeros to `width` digits.
std::string zero_padded(std::int64_t number, int width);

// A table generator: writes one group of tables.
struct Generator {
    std::string_view name;
    void (*generate)(Database& db, DemoContext& context);
};

// QVSYSTEM.QVS112MND, the tenant table; fills context.licence and context.tenants.
void generate_tenants(Database& db, DemoContext& context);
// QVSYSTEM.QVS110LIZ, the installed product versions.
void generate_product_versions(Database& db, DemoContext& context);

// The badges of the regular tenants, the same for every generator: badge i (from 0) of a
// tenant, its holder's personnel number, and how it is valid relative to today.
enum class BadgeValidity { Valid, ExpiredYesterday, ExpiredLastMonth, StartsTomorrow, NoStartDate };
std::string badge_number(const DemoTenant& tenant, std::int64_t i);
std::string personnel_number(std::int64_t i);
BadgeValidity badge_validity(std::int64_t i);
// Whether the holder of badge i has a row in PERSONALSTAMM.
bool in_personnel_master(std::int64_t i);

// QVSYSTEM.QVS301ASW, QVSYSTEM.QVS113AWV and, per regular tenant, qvs300pnr and
// PERSONALSTAMM.
void generate_badges(Database& db, DemoContext& context);

// Per regular tenant the balance tables of the badge holders: qvs332urv, qvs332utg,
// qvs332sfz, qvs332sfv, qvs320tgb and Qvs327Tag, dated relative to context.today.
void generate_balances(Database& db, DemoContext& context);

// The terminal tables of QVSYSTEM: QVS1140TRM, QVS401ZLS, QVS402ZKO, QVS402ZUZ, QVS404ZBR,
// the calendar QVS133KAL from a week before context.today to 30 days after it, and the
// weekday table QVS133BAK from 500 days before it to 100 days after it.
void generate_terminals(Database& db, DemoContext& context);

// QVSYSTEM.QVS301BKL, the class assignments of the badges, and per regular tenant
// Qvs310Bsv, the BsvMap assignments of their holders.
void generate_classes(Database& db, DemoContext& context);

// Per regular tenant: cost centres O1003KstStelle, day types QVS132TT2, calendars
// QVS133KA2, dictionary QVS122DI2, function codes qvs131fcd, assignments qvs311zuo, status
// periods qvs382bvf, day entries Qvs329Ztg and day models Qvs140Azv of the badge holders.
void generate_master_data(Database& db, DemoContext& context);

// QVSYSTEM.QvsAswDnl, the download jobs of the selective run.
void generate_jobs(Database& db, DemoContext& context);

}  // namespace zeklor::demo
