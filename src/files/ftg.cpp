#include "files/ftg.h"

#include <map>
#include <utility>

#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// terminal, licence, tenant, year, date, holiday text, TT2KRT, calendar
constexpr std::size_t kHolidayTextWidth = 20;

enum FtgColumn : std::size_t {
    kTerminal,
    kYear,
    kDate,
    kText,
    kKrt,
    kCalendar,
    kDayType,
    kLanguage
};

// ZLSTRM, Jahr, Datum, TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR (an integer)
constexpr Column kFtgColumns[] = {{256, true}, {5, true}, {9, true}, {21, true},
                                  {2, true},   {4, true}, {4, true}, {0, false, true}};

constexpr RecordField kFtgFields[] = {
    from_column(255, kTerminal), from_licence(5),           from_tenant(5),
    from_column(4, kYear),       from_column(8, kDate),
    given(kHolidayTextWidth),  // the dictionary's text, else the day type's
    from_column(1, kKrt),        from_column(3, kCalendar),
};
constexpr auto kFtgWidths = widths_of(kFtgFields);

// DI2TXT
constexpr Column kFtgTextColumns[] = {{31, true}};

}  // namespace

// The server matches terminal names padded and case-insensitively and orders them
// case-insensitively; SQLite is told to. A holiday counts from the first day of the
// previous year on: the date is compared with that day, computed once, instead of the
// year's text of every row with that of the previous year, as the cursor was first
// written, which selects the same rows (the tests hold the two to it).
const CursorDecl kFtg{
    {R"(SELECT DISTINCT ZLSTRM, CONVERT(char(4),KA2DTM,102) as Jahr, CONVERT(varchar(8), KA2DTM, 112) as Datum, TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR FROM %s.QVS133KA2, QVSYSTEM.QVS401zls,      QVSYSTEM.QVS402zko, %s.QVS132TT2,      QVSYSTEM.QVS1140TRM WHERE zlszko = zkonum AND KA2DTM >= DATEADD(year, DATEDIFF(year, 0, Current_Timestamp) - 1, 0) AND KA2TTP = TT2NUM AND TT2FTG = 1 AND TRMNAM = ZLSTRM ORDER BY ZLSTRM, DATUM, KA2NUM )",
     R"(SELECT DISTINCT ZLSTRM, strftime('%Y', KA2DTM) AS Jahr, strftime('%Y%m%d', KA2DTM) AS Datum, TT2TXT, TT2KRT, KA2NUM, KA2TTP, TRMSPR FROM "%s.QVS133KA2", "QVSYSTEM.QVS401zls", "QVSYSTEM.QVS402zko", "%s.QVS132TT2", "QVSYSTEM.QVS1140TRM" WHERE zlszko = zkonum AND datetime(KA2DTM) >= datetime('now', 'localtime', 'start of year', '-1 year') AND KA2TTP = TT2NUM AND TT2FTG = 1 AND rtrim(TRMNAM) = rtrim(ZLSTRM) COLLATE NOCASE ORDER BY ZLSTRM COLLATE NOCASE, Datum, KA2NUM )"},
    kFtgColumns,
    Variant::Diagnostic,
    0};

const LookupDecl kFtgTextLookup{
    {"SELECT DI2TXT FROM %s.QVS122DI2 WHERE DI2KEY = ? AND DI2FNA = ? AND DI2SPR = ?",
     R"(SELECT DI2TXT FROM "%s.QVS122DI2" WHERE rtrim(DI2KEY) = rtrim(?) COLLATE NOCASE AND rtrim(DI2FNA) = rtrim(?) COLLATE NOCASE AND DI2SPR = ?)"},
    kFtgTextColumns,
    3};

namespace {

constexpr CursorTexts kFtgTexts{"Fehler in Fkt. SQLOpenFtg(). RC: %ld",
                                "Fehler in Fkt. SQLFetchFtg(). RC: %ld"};

// This file logs its start without the blank before the colon.
constexpr FrameTexts kFtgFrameTexts{.starting = "Importdatei: %s fuellen..."};

// The dictionary texts of one tenant's day types, by key and language, as found: each is
// looked up once, not again for every holiday of its day type. A failed lookup is not kept.
using DictionaryTexts = std::map<std::pair<std::string, std::int32_t>, std::string>;

void write_ftg_record(Context& c, const TenantRow& tenant, const RowRecord& row,
                      DictionaryTexts& found) {
    std::pair<std::string, std::int32_t> key{std::string(row.view(kDayType)) + "#",
                                             row.integer(kLanguage)};
    std::string name;
    if (auto it = found.find(key); it != found.end()) {
        name = it->second;
    } else {
        // A failed lookup leaves the name empty (and is not reported): the holiday keeps its
        // day-type text.
        const int rc =
            SQLGetFtgText(c.db, tenant.schema, key.first, "TT2TXT", key.second, name).code;
        if (rc == 0 || rc == SQL_NO_DATA) found.emplace(std::move(key), name);
    }
    std::string_view text = row.view(kText);
    if (!name.empty()) text = std::string_view(name).substr(0, kHolidayTextWidth);
    write_fields(c.out, kFtgLayout, kFtgFields, row, &tenant, {text});
}

}  // namespace

const RecordLayout kFtgLayout{kFtgWidths};

DbStatus SQLGetFtgText(Session& session, std::string_view schema, std::string_view key,
                       std::string_view field_name, std::int32_t language, std::string& text) {
    const Param params[] = {Param::text(key), Param::text(field_name), Param::integer(language)};
    RowRecord row(kFtgTextLookup.columns);
    LookupOutcome outcome = run_lookup(session, kFtgTextLookup, schema, params, row);
    if (outcome.step == LookupOutcome::Row) text = row.view(0);
    return lookup_result(kFtgTextLookup, std::move(outcome));
}

ExportResult Fill_Ftg(Context& ctx) {
    return run_tenant_export(ctx, kFtgFrameTexts, [](Context& c, const TenantRow& tenant) {
        Cursor ftg(c.db, kFtg);
        DictionaryTexts found;
        return read_cursor(c, ftg, tenant.schema, kFtgTexts, {},
                           [&](const RowRecord& row) { write_ftg_record(c, tenant, row, found); });
    });
}

}  // namespace zeklor
