// The balance tables of every regular tenant, for the holders of its badges (badges.cpp):
// qvs332urv (holiday carry-over per year), qvs332utg (holiday days per day), qvs332sfz
// (shift free time per day), qvs332sfv (its carry-over per year), qvs320tgb (balance
// accounts per day) and Qvs327Tag (traffic-light account per day).
//
// Dates are relative to context.today. Every holder with rows has rows dated today where
// the balance file must pass over them (balance accounts, traffic light, shift free time),
// a row of yesterday, and last year's carry-over rows. By holder i modulo 10 (see README):
//   3  no balance rows at all
//   1  balance accounts all zero
//   2  no shift free time yesterday, only its carry-over
//   4  holiday days: utggut NULL in the latest row
//   5  holiday carry-over: urvvtg NULL; traffic light NULL
//   6  holiday days: the latest row is dated today (it counts once today has begun)
//   7  holiday carry-over: urvvjr NULL
//   8  balance accounts: tgbvt3 NULL
// Each table has an index on its trimmed personnel number, which the tool's queries use.
#include <array>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kUrvColumns{
    Column{"urvpnr", ColumnType::Text}, Column{"urvjhr", ColumnType::Integer},
    Column{"urvvjr", ColumnType::Real}, Column{"urvgur", ColumnType::Real},
    Column{"urvvtg", ColumnType::Real},
};

constexpr std::array kUtgColumns{
    Column{"UTGPNR", ColumnType::Text}, Column{"utgdtm", ColumnType::Text},
    Column{"utggut", ColumnType::Real}, Column{"utgvtg", ColumnType::Real},
    Column{"utgrtg", ColumnType::Real},
};

constexpr std::array kSfzColumns{
    Column{"sfzpnr", ColumnType::Text}, Column{"sfzdtm", ColumnType::Text},
    Column{"sfzans", ColumnType::Real}, Column{"sfzgen", ColumnType::Real},
    Column{"sfzrst", ColumnType::Real}, Column{"sfzvpl", ColumnType::Real},
    Column{"sfzant", ColumnType::Real},
};

constexpr std::array kSfvColumns{
    Column{"sfvpnr", ColumnType::Text},
    Column{"sfvjhr", ColumnType::Integer},
    Column{"sfvvtg", ColumnType::Real},
};

constexpr std::array kTgbColumns{
    Column{"tgbpnr", ColumnType::Text},    Column{"tgbdtm", ColumnType::Text},
    Column{"tgbztr", ColumnType::Integer}, Column{"tgbsa1", ColumnType::Real},
    Column{"tgbvt1", ColumnType::Real},    Column{"tgbsa2", ColumnType::Real},
    Column{"tgbvt2", ColumnType::Real},    Column{"tgbsa3", ColumnType::Real},
    Column{"tgbvt3", ColumnType::Real},    Column{"tgbsa4", ColumnType::Real},
    Column{"tgbvt4", ColumnType::Real},    Column{"tgbsa5", ColumnType::Real},
    Column{"tgbvt5", ColumnType::Real},    Column{"tgbsa6", ColumnType::Real},
    Column{"tgbvt6", ColumnType::Real},    Column{"tgbsa7", ColumnType::Real},
    Column{"tgbvt7", ColumnType::Real},
};

constexpr std::array kTagColumns{
    Column{"TagPnr", ColumnType::Text},
    Column{"TagTag", ColumnType::Text},
    Column{"TagAkp", ColumnType::Integer},
};

// Half days: 0, 0.5, ... up to `halves` / 2.
double half_days(Random& rng, std::int64_t halves) {
    return static_cast<double>(rng.between(0, halves)) / 2;
}

// The year of `day`, shifted by `years`: a number, as the server's year columns hold it.
std::int64_t year_of(std::chrono::sys_days day, int years = 0) {
    return static_cast<int>(std::chrono::year_month_day(day).year()) + years;
}

// One day of balance accounts: (balance, correction) in whole minutes per account.
void add_accounts(TableWriter& table, Random& rng, const std::string& pnr, const std::string& day,
                  std::int64_t kind, bool zero, bool vt3_null) {
    std::vector<Value> row{pnr, day, kind};
    for (int account = 1; account <= 7; ++account) {
        double balance = zero ? 0.0 : static_cast<double>(rng.between(-600, 2400));
        double correction =
            zero || !rng.chance(20) ? 0.0 : static_cast<double>(rng.between(-60, 60));
        row.emplace_back(balance);
        if (account == 3 && vt3_null) {
            row.emplace_back();
        } else {
            row.emplace_back(correction);
        }
    }
    table.add(row);
}

}  // namespace

void generate_balances(Database& db, DemoContext& context) {
    Random rng(context.options.seed, "balances");
    const auto today = context.today;
    using std::chrono::days;
    const std::int64_t this_year = year_of(today), last_year = year_of(today, -1);
    // The carry-over of shift free time counts by yesterday's year (on 1 January: last year).
    const std::int64_t carry_over_year = year_of(today - days(1));
    const std::int64_t older_carry_over_year = year_of(today - days(1), -1);

    for (const DemoTenant& tenant : context.tenants) {
        if (!tenant.regular()) continue;
        const std::string& schema = *tenant.schema;
        TableWriter urv(db, schema, "qvs332urv", kUrvColumns);
        TableWriter utg(db, schema, "qvs332utg", kUtgColumns);
        TableWriter sfz(db, schema, "qvs332sfz", kSfzColumns);
        TableWriter sfv(db, schema, "qvs332sfv", kSfvColumns);
        TableWriter tgb(db, schema, "qvs320tgb", kTgbColumns);
        TableWriter tag(db, schema, "Qvs327Tag", kTagColumns);
        for (std::int64_t i = 0; i < context.options.badges_per_tenant; ++i) {
            const std::int64_t kind = i % 10;
            if (kind == 3) continue;
            const std::string pnr = personnel_number(i);

            // Holiday carry-over: this year's row, and last year's, which is passed over.
            Value carried = kind == 7 ? Value() : Value(half_days(rng, 20));
            Value taken = kind == 5 ? Value() : Value(half_days(rng, 16));
            urv.add(
                {pnr, this_year, carried, 30.0 - static_cast<double>(rng.between(0, 2)), taken});
            urv.add({pnr, last_year, half_days(rng, 20), 30.0, half_days(rng, 30)});

            // Holiday days: a week ago, yesterday, tomorrow (not yet), and today for kind 6.
            utg.add({pnr, iso_date(today - days(7)), half_days(rng, 60), half_days(rng, 20),
                     half_days(rng, 60)});
            Value granted = kind == 4 ? Value() : Value(half_days(rng, 60));
            utg.add(
                {pnr, iso_date(today - days(1)), granted, half_days(rng, 20), half_days(rng, 60)});
            if (kind == 6) {
                utg.add({pnr, iso_date(today), half_days(rng, 60), 0.0, half_days(rng, 60)});
            }
            utg.add({pnr, iso_date(today + days(1)), 99.0, 99.0, 99.0});

            // Shift free time: the day before yesterday, yesterday (not for kind 2), today.
            for (int back : {2, 1, 0}) {
                if (back == 1 && kind == 2) continue;
                sfz.add({pnr,
                         iso_date_time(today - days(back),
                                       std::chrono::seconds(rng.between(6 * 3600, 20 * 3600))),
                         half_days(rng, 10), half_days(rng, 10), half_days(rng, 10),
                         half_days(rng, 10), half_days(rng, 10)});
            }
            sfv.add({pnr, carry_over_year, half_days(rng, 12)});
            sfv.add({pnr, older_carry_over_year, half_days(rng, 12)});

            // Balance accounts: two days ago, yesterday (also a row of another kind), today.
            const bool zero = kind == 1, vt3_null = kind == 8;
            add_accounts(tgb, rng, pnr, iso_date(today - days(2)), 1, zero, false);
            add_accounts(tgb, rng, pnr, iso_date(today - days(1)), 1, zero, vt3_null);
            add_accounts(tgb, rng, pnr, iso_date(today - days(1)), 2, false, false);
            add_accounts(tgb, rng, pnr, iso_date(today), 1, false, false);

            // Traffic light: yesterday (NULL for kind 5) and today.
            tag.add(
                {pnr, iso_date(today - days(1)), kind == 5 ? Value() : Value(rng.between(0, 3))});
            tag.add({pnr, iso_date(today), std::int64_t{9}});
        }
        urv.index_trimmed("urvpnr");
        utg.index_trimmed("UTGPNR");
        sfz.index_trimmed("sfzpnr");
        sfv.index_trimmed("sfvpnr");
        tgb.index_trimmed("tgbpnr");
        tag.index_trimmed("TagPnr");
    }
}

}  // namespace zeklor::demo
