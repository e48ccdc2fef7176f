// Master data of every regular tenant, in its schema: cost centres O1003KstStelle, day
// types QVS132TT2, calendars QVS133KA2, dictionary QVS122DI2, function codes qvs131fcd,
// assignments qvs311zuo, status periods qvs382bvf, day entries Qvs329Ztg and day models
// Qvs140Azv. The employees are the badge holders of badges.cpp: employee i has
// personnel_number(i).
//
// Cost centres, day types, dictionary, function codes and day models are the same fixed
// lists in every tenant; calendars cover the year before last to the next year. The status
// files join the badges of all tenants by personnel number alone, and employee i has the
// same personnel number in every tenant: so an employee with a valid badge has three to five
// status periods (from sixteen months ago to two months ahead) in the tenant whose position
// among the regular tenants is i modulo their number, and one without a valid badge has them
// in every tenant. Every day of a period has a day entry. Each employee has an assignment,
// by i: a change of department 200 days ago
// (i % 10 == 3), two departments at once (i % 15 == 6), an assignment only since 30 days
// ago (i % 31 == 5), none at all (i % 43 == 8). Part-timers (i % 6 == 2) book a day model
// that ended 200 days ago; every 37th employee (i % 37 == 4) has a period stored twice.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo.h"

namespace zeklor::demo {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::array kCostCentreColumns{
    Column{"KstNum", ColumnType::Text},    Column{"KstTxt", ColumnType::Text},
    Column{"KstErf", ColumnType::Text},    Column{"KstApz", ColumnType::Text},
    Column{"KstSta", ColumnType::Integer},
};

constexpr std::array kDayTypeColumns{
    Column{"TT2NUM", ColumnType::Integer},
    Column{"TT2TXT", ColumnType::Text},
    Column{"TT2KRT", ColumnType::Text},
    Column{"TT2FTG", ColumnType::Integer},
};

constexpr std::array kCalendarColumns{
    Column{"KA2NUM", ColumnType::Integer},
    Column{"KA2DTM", ColumnType::Text},
    Column{"KA2TTP", ColumnType::Integer},
};

constexpr std::array kDictionaryColumns{
    Column{"DI2KEY", ColumnType::Text},
    Column{"DI2FNA", ColumnType::Text},
    Column{"DI2SPR", ColumnType::Integer},
    Column{"DI2TXT", ColumnType::Text},
};

constexpr std::array kFunctionCodeColumns{
    Column{"FcdNum", ColumnType::Integer}, Column{"FcdKrt", ColumnType::Text},
    Column{"FcdTxt", ColumnType::Text},    Column{"FcdTyp", ColumnType::Text},
    Column{"FcdFcd", ColumnType::Text},    Column{"FcdMap", ColumnType::Integer},
};

constexpr std::array kAssignmentColumns{
    Column{"ZuoPnr", ColumnType::Text},
    Column{"ZuoAbt", ColumnType::Text},
    Column{"ZuoGvo", ColumnType::Text},
    Column{"ZuoGbi", ColumnType::Text},
};

constexpr std::array kPeriodColumns{
    Column{"BvfPnr", ColumnType::Text},    Column{"BvfGen", ColumnType::Integer},
    Column{"BvfVon", ColumnType::Text},    Column{"BvfBis", ColumnType::Text},
    Column{"BvfFc1", ColumnType::Integer}, Column{"BvfKst", ColumnType::Text},
    Column{"BvfUh1", ColumnType::Text},
};

constexpr std::array kDayEntryColumns{
    Column{"ZtgPnr", ColumnType::Text},
    Column{"ZtgVon", ColumnType::Text},
    Column{"ZtgAzt", ColumnType::Integer},
};

constexpr std::array kDayModelColumns{
    Column{"AzvNum", ColumnType::Integer}, Column{"AzvTxt", ColumnType::Text},
    Column{"AzvGvo", ColumnType::Text},    Column{"AzvGbi", ColumnType::Text},
    Column{"AzvSol", ColumnType::Real},
};

struct CostCentre {
    const char* number;
    const char* text;
    std::optional<int> status;
    const char* places;  // KstApz
};

// Status 4 and 8 are left out of the cost-centre file; one number is stored padded, one in
// lower case, one text and one KstApz are longer than their fields.
constexpr std::array<CostCentre, 11> kCostCentres{{
    {"KST0100", "Geschäftsführung", 0, "1"},
    {"KST0110", "Personalabteilung", std::nullopt, "2"},
    {"KST0200  ", "Produktion Halle 1", 1, "12"},
    {"KST0210", "Produktion Halle 2", 0, nullptr},
    {"kst0250", "Instandhaltung", 0, "3"},
    {"KST0300", "Lager Süd", 0, "4"},
    {"KST0310", "Lager Nord (aufgelöst)", 4, "4"},
    {"KST0400", "Vertrieb Inland", 0, "5"},
    {"KST0410", "Vertrieb Export (gesperrt)", 8, "5"},
    {"KST0500", "Forschung und Entwicklung Standort Mitte", 0, "123456789"},
    {"KST0600", "Kantine", std::nullopt, nullptr},
}};

struct DayType {
    int number;
    const char* text;
    const char* short_code;
    int holiday;
};

enum DayTypeNumber {
    kWorkday = 1,
    kSaturday = 2,
    kSunday = 3,
    kNewYear = 10,
    kGoodFriday = 11,
    kEasterMonday = 12,
    kLabourDay = 13,
    kAscension = 14,
    kWhitMonday = 15,
    kUnity = 16,
    kChristmas = 17,
    kBoxingDay = 18,
    kChristmasEve = 19,
    kWorksHoliday = 20,
};

constexpr std::array<DayType, 14> kDayTypes{{
    {kWorkday, "Arbeitstag", "A", 0},
    {kSaturday, "Samstag", "S", 0},
    {kSunday, "Sonntag", "O", 0},
    {kNewYear, "Neujahr", "F", 1},
    {kGoodFriday, "Karfreitag", "F", 1},
    {kEasterMonday, "Ostermontag", "F", 1},
    {kLabourDay, "Tag der Arbeit", "F", 1},
    {kAscension, "Christi Himmelfahrt", "F", 1},
    {kWhitMonday, "Pfingstmontag", "F", 1},
    {kUnity, "Tag der Deutschen Einheit", "F", 1},  // longer than the 20 of the holiday file
    {kChristmas, "1. Weihnachtstag", "F", 1},
    {kBoxingDay, "2. Weihnachtstag", "F", 1},
    {kChristmasEve, "Heiligabend", "H", 1},
    {kWorksHoliday, "Betriebsruhe", "B", 1},
}};

struct DictionaryEntry {
    const char* key;
    const char* field;
    int language;
    const char* text;
};

// Holiday names by terminal language (1 German, 2 English, 3 French). Language 1 names
// only the one holiday whose official name differs; an entry of another field shows that
// the field name counts.
constexpr std::array<DictionaryEntry, 15> kDictionary{{
    {"10#", "TT2TXT", 2, "New Year's Day"},
    {"11#", "TT2TXT", 2, "Good Friday"},
    {"12#", "TT2TXT", 2, "Easter Monday"},
    {"13#", "TT2TXT", 2, "Labour Day"},
    {"14#", "TT2TXT", 2, "Ascension Day"},
    {"15#", "TT2TXT", 2, "Whit Monday"},
    {"16#", "TT2TXT", 2, "Day of German Unity"},
    {"17#", "TT2TXT", 2, "Christmas Day"},
    {"18#", "TT2TXT", 2, "Second Day of Christmas"},  // cut to 20 in the file
    {"19#", "TT2TXT", 2, "Christmas Eve   "},
    {"10#", "TT2TXT", 3, "Jour de l'An"},
    {"17#", "TT2TXT", 3, "Noël"},
    {"13#", "TT2TXT", 3, "Fête du Travail"},
    {"16#", "TT2TXT", 1, "Tag der Deutschen Einheit (Nationalfeiertag)"},
    {"17#", "TT2KRT", 2, "X"},
}};

struct FunctionCode {
    int number;
    const char* short_code;  // nullptr: NULL
    const char* text;
    const char* type;
    const char* fcd;  // nullptr: NULL
    std::optional<int> marked;
};

// FcdMap 1 marks the codes of the function-code file. Codes 9 and 10 have no usable short
// code, so no status period booked on them is listed.
constexpr std::array<FunctionCode, 12> kFunctionCodes{{
    {1, "U", "Urlaub", "1", "10", 1},
    {2, "K", "Krankheit", "2", nullptr, 1},
    {3, "D", "Dienstreise", "3", "", 1},
    {4, "S", "Schulung", "3", "   ", 1},
    {5, "G", "Gleitzeittag", "1", "12", 1},
    {6, "F", "Freizeitausgleich", "1", "12", 0},
    {7, "M", "Mutterschutz", "4", nullptr, std::nullopt},
    {8, "E", "Elternzeit", "4", "20", 2},
    {9, nullptr, "Sonstige Abwesenheit ohne Kürzel", "9", nullptr, 1},
    {10, " ", "Platzhalter", "9", nullptr, 1},
    {11, "SU", "Sonderurlaub (Hochzeit, Umzug, Todesfall in der Familie)", "1", "10", 1},
    {12, "B", "Berufsschule", "3", "-1", 1},
}};

constexpr std::array<std::string_view, 6> kDepartments{
    "Verwaltung", "Produktion", "Logistik", "Vertrieb", "Technik", "Qualitätssicherung"};

constexpr std::array<std::string_view, 5> kUsers{"ADMIN", "QVADMIN", "personal", "pforte",
                                                 "s.becker"};

// Statuses of the periods: 2, 3, 5, 7, 9 and 10 are the ones with single days; 16 and 17
// are never listed.
constexpr std::array<int, 24> kStatuses{2, 2, 3,  3,  5,  5,  7,  9, 10, 0, 1,  4,
                                        6, 8, 11, 12, 13, 14, 15, 2, 3,  5, 16, 17};

enum DayModel { kNormal = 1, kFree = 2, kPartTimeOld = 3, kPartTime = 4 };

// Easter Sunday of `year` (Gregorian calendar, anonymous algorithm).
sys_days easter_sunday(int year) {
    int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    int m = (a + 11 * h + 22 * l) / 451;
    int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                    std::chrono::day(static_cast<unsigned>(day)));
}

// The day type of `day` in calendar 1 (standard) or 2 (works calendar: Christmas Eve is a
// working day, the works close between Christmas and New Year).
int day_type(sys_days day, int calendar, sys_days easter) {
    std::chrono::year_month_day date(day);
    unsigned month = static_cast<unsigned>(date.month()), dom = static_cast<unsigned>(date.day());
    std::chrono::weekday weekday(day);
    if (month == 1 && dom == 1) return kNewYear;
    if (month == 5 && dom == 1) return kLabourDay;
    if (month == 10 && dom == 3) return kUnity;
    if (month == 12 && dom == 25) return kChristmas;
    if (month == 12 && dom == 26) return kBoxingDay;
    if (day == easter - days(2)) return kGoodFriday;
    if (day == easter + days(1)) return kEasterMonday;
    if (day == easter + days(39)) return kAscension;
    if (day == easter + days(50)) return kWhitMonday;
    if (calendar == 1 && month == 12 && dom == 24) return kChristmasEve;
    if (weekday == std::chrono::Saturday) return kSaturday;
    if (weekday == std::chrono::Sunday) return kSunday;
    if (calendar == 2 && month == 12 && dom >= 27) return kWorksHoliday;
    return kWorkday;
}

Value text_or_null(const char* text) {
    return text != nullptr ? Value(text) : Value();
}

void add_fixed_lists(const std::string& schema, Database& db, Random& rng, sys_days today) {
    TableWriter cost_centres(db, schema, "O1003KstStelle", kCostCentreColumns);
    for (const CostCentre& c : kCostCentres) {
        cost_centres.add({c.number, c.text, rng.pick(kUsers), text_or_null(c.places),
                          c.status ? Value(*c.status) : Value()});
    }
    TableWriter day_types(db, schema, "QVS132TT2", kDayTypeColumns);
    for (const DayType& t : kDayTypes) day_types.add({t.number, t.text, t.short_code, t.holiday});
    TableWriter dictionary(db, schema, "QVS122DI2", kDictionaryColumns);
    for (const DictionaryEntry& e : kDictionary) {
        dictionary.add({e.key, e.field, e.language, e.text});
    }
    TableWriter function_codes(db, schema, "qvs131fcd", kFunctionCodeColumns);
    for (const FunctionCode& f : kFunctionCodes) {
        function_codes.add({f.number, text_or_null(f.short_code), f.text, f.type,
                            text_or_null(f.fcd), f.marked ? Value(*f.marked) : Value()});
    }
    TableWriter day_models(db, schema, "Qvs140Azv", kDayModelColumns);
    day_models.add({kNormal, "Normalarbeitstag", iso_date(today - days(3000)), std::nullopt, 8.0});
    day_models.add({kFree, "Frei", iso_date(today - days(3000)), std::nullopt, 0.0});
    day_models.add({kPartTimeOld, "Teilzeit bis Umstellung", iso_date(today - days(3000)),
                    iso_date(today - days(200)), 4.0});
    day_models.add({kPartTime, "Teilzeit", iso_date(today - days(199)), std::nullopt, 5.0});
}

void add_calendars(const std::string& schema, Database& db, sys_days today) {
    TableWriter calendars(db, schema, "QVS133KA2", kCalendarColumns);
    int this_year = static_cast<int>(std::chrono::year_month_day(today).year());
    for (int year = this_year - 2; year <= this_year + 1; ++year) {
        sys_days easter = easter_sunday(year);
        sys_days end(std::chrono::year(year) / 12 / 31);
        for (int calendar = 1; calendar <= 2; ++calendar) {
            for (sys_days d(std::chrono::year(year) / 1 / 1); d <= end; d += days(1)) {
                calendars.add({calendar, iso_date(d), day_type(d, calendar, easter)});
            }
        }
    }
}

void add_assignments(TableWriter& table, Random& rng, const std::string& pnr, std::int64_t i,
                     sys_days today) {
    auto department = [&rng] { return std::string(rng.pick(kDepartments)); };
    std::string long_ago = iso_date(today - days(3000));
    if (i % 43 == 8) return;
    if (i % 31 == 5) {
        table.add({pnr, department(), iso_date(today - days(30)), std::nullopt});
    } else if (i % 10 == 3) {
        table.add({pnr, department(), long_ago, iso_date(today - days(201))});
        table.add({pnr, department(), iso_date(today - days(200)), std::nullopt});
    } else if (i % 15 == 6) {
        table.add({pnr, "Produktion", long_ago, std::nullopt});
        table.add({pnr, "Instandhaltung", long_ago, iso_date(today + days(365))});
    } else {
        table.add({pnr, department(), long_ago, std::nullopt});
    }
}

void add_periods(TableWriter& periods, TableWriter& entries, Random& rng, const std::string& pnr,
                 std::int64_t i, sys_days today) {
    const int count = static_cast<int>(rng.between(3, 5));
    std::set<sys_days> booked;
    for (int n = 0; n < count; ++n) {
        sys_days from = today + days(rng.between(-480, 60));
        sys_days until = from + days(rng.between(0, 9));
        const FunctionCode& code = rng.pick(kFunctionCodes);
        Value cost_centre = rng.chance(80) ? Value(rng.pick(kCostCentres).number) : Value();
        std::optional<std::string> start_time;
        if (rng.chance(30)) {
            start_time = iso_date_time(sys_days(std::chrono::year(1900) / 1 / 1),
                                       std::chrono::minutes(rng.between(6 * 60LL, 18 * 60LL)));
        }
        int status = rng.pick(kStatuses);
        int copies = (i % 37 == 4 && n == 0) ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            periods.add({pnr, status, iso_date(from), iso_date(until), code.number, cost_centre,
                         start_time});
        }
        for (sys_days d = from; d <= until; d += days(1)) booked.insert(d);
    }
    // One day entry per day, however many periods overlap on it.
    for (sys_days d : booked) {
        std::chrono::weekday weekday(d);
        bool weekend = weekday == std::chrono::Saturday || weekday == std::chrono::Sunday;
        int model = weekend ? kFree : i % 6 == 2 ? kPartTimeOld : kNormal;
        entries.add({pnr, iso_date(d), model});
    }
}

}  // namespace

void generate_master_data(Database& db, DemoContext& context) {
    Random rng(context.options.seed, "master data");
    const sys_days today = context.today;
    std::int64_t regular = 0;
    for (const DemoTenant& tenant : context.tenants) regular += tenant.regular() ? 1 : 0;
    std::int64_t position = 0;
    for (const DemoTenant& tenant : context.tenants) {
        if (!tenant.regular()) continue;
        const std::int64_t tenant_position = position++;
        const std::string& schema = *tenant.schema;
        add_fixed_lists(schema, db, rng, today);
        add_calendars(schema, db, today);
        TableWriter assignments(db, schema, "qvs311zuo", kAssignmentColumns);
        TableWriter periods(db, schema, "qvs382bvf", kPeriodColumns);
        TableWriter entries(db, schema, "Qvs329Ztg", kDayEntryColumns);
        for (std::int64_t i = 0; i < context.options.badges_per_tenant; ++i) {
            const std::string pnr = personnel_number(i);
            add_assignments(assignments, rng, pnr, i, today);
            // The badges of every tenant whose holder has this personnel number count for
            // the status files, so an employee with valid badges has periods in one tenant
            // only, or their records would multiply with the number of tenants.
            if (badge_validity(i) != BadgeValidity::Valid || i % regular == tenant_position) {
                add_periods(periods, entries, rng, pnr, i, today);
            }
        }
        // The key of the day entries, as the suite has it: the detail file looks them up by
        // employee and day.
        db.exec("CREATE UNIQUE INDEX " + quote_identifier(schema + ".Qvs329Ztg_key") + " ON " +
                quote_identifier(entries.name()) + " (ZtgPnr, ZtgVon)");
    }
}

}  // namespace zeklor::demo
