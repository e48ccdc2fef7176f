/*
 * Joins readers, control areas, class assignments, time zones and two calendar tables into the
 * opening intervals of the seven days from today, and writes one record per row. Both entry points
 * go through fill: the whole file runs kS41P without a parameter, the update runs kS41P_Sel with
 * the control area. The database does the computing, including the padding of week numbers and
 * times, so the row callback only copies columns. The select lists of both engines, kColumns and
 * kFields have to keep the same eight columns in the same order.
 */
#include "terminal/mgsst41p.h"

#include "frame/export_frame.h"
#include "frame/record_fields.h"
#include "terminal/plan_sqlite_forms.h"
#include "terminal/plan_update.h"

namespace zeklor {

namespace {

// Terminalname, Firma, Zeitplan (the class, cut to 3 characters by its field),
// Wochennummer, Zeitzone, Tagnr, Uhrzeit_Von, Uhrzeit_Bis.
constexpr Column kColumns[] = {{256}, {4}, {4}, {3}, {6}, {2}, {5}, {5}};

// Each width is one less than the size in kColumns. All eight fields come straight from the row,
// which is why fill hands write_fields no extra values.
constexpr RecordField kFields[] = {
    from_column(255, 0), from_column(3, 1), from_column(3, 2), from_column(2, 3),
    from_column(5, 4),   from_column(1, 5), from_column(4, 6), from_column(4, 7),
};
constexpr auto kWidths = widths_of(kFields);

// The file of one control area is the whole file with the control area ahead of the other
// conditions.
#define S41P_SERVER_HEAD                                                                       \
    " SELECT DISTINCT  ZLSTRM  AS Terminalname, '001'   AS Firma, ZBRZBK  AS Zeitplan, "       \
    "replace(str(ZLSLES, 2),' ','0') AS Wochennummer, ZBRZZZ  AS Zeitzone, BAKWTG  AS Tagnr, " \
    "replace(str(floor(ZUZVON / 60), 2, 0), ' ', '0') +  replace(str(ZUZVON - floor(ZUZVON / " \
    "60) * 60, 2, 0), ' ', '0') AS Uhrzeit_Von, replace(str(floor(ZUZBIS / 60), 2, 0), ' ', "  \
    "'0') +  replace(str(ZUZBIS - floor(ZUZBIS / 60) * 60, 2, 0), ' ', '0') AS Uhrzeit_Bis  "  \
    "FROM  QVSYSTEM.QVS401ZLS, QVSYSTEM.QVS402ZKO, QVSYSTEM.QVS404ZBR, QVSYSTEM.QVS402ZUZ, "   \
    "QVSYSTEM.QVS133KAL, QVSYSTEM.QVS133BAK  WHERE "
// ZBRTTP = KALTTP picks the assignments that fit a date's day type, and the same date in the
// weekday table gives Tagnr. Style 112 turns a date into yyyymmdd text, which drops the time of
// day and still compares in date order. Both bounds are included, so today plus 6 makes seven
// days: a week begun on a Wednesday ends on the next Tuesday, and no weekday comes twice.
#define S41P_SERVER_TAIL                                                                      \
    "ZLSZKO =  ZKONUM  AND  ZLSZKO =  ZBRZKO  AND  ZBRZZZ =  ZUZNUM  AND  ZKOKAL =  KALNUM  " \
    "AND  ZBRTTP =  KALTTP  AND  CONVERT(varchar(8), KALDTM, 112) >= CONVERT(varchar(8), "    \
    "getdate(), 112)  AND  CONVERT(varchar(8), KALDTM, 112) <= CONVERT(varchar(8), "          \
    "dateadd(dd, 6, getdate()), 112)  AND  KALDTM =  BAKDTM  AND  ((ZLSSTA <> 4 AND ZLSSTA "  \
    "<> 8) or ZLSSTA is null)  AND  ((ZKOSTA <> 4 AND ZKOSTA <> 8) or ZKOSTA is null)  AND  " \
    "((ZBRSTA <> 4 AND ZBRSTA <> 8) or ZBRSTA is null)  AND  ((ZUZSTA <> 4 AND ZUZSTA <> 8) " \
    "or ZUZSTA is null)  ORDER BY Terminalname, Firma, Zeitplan, Wochennummer, Tagnr, "       \
    "Uhrzeit_Von "

// Times are stored in minutes and written as four digits: 1350 / 60 is 22 and 1350 - 22 * 60 is
// 30, which gives 2230. The leading zeros let the text order of Uhrzeit_Von follow the time of
// day.
#define S41P_SQLITE_HEAD \
    "SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS " \
    "Zeitplan, "             \
    ZEKLOR_SQLITE_TWO_DIGITS("ZLSLES") " AS Wochennummer, ZBRZZZ AS Zeitzone, BAKWTG AS "      \
                                       "Tagnr, " ZEKLOR_SQLITE_HHMM("ZUZVON")                  \
                                       " AS Uhrzeit_Von, " ZEKLOR_SQLITE_HHMM("ZUZBIS")        \
                                       " AS Uhrzeit_Bis FROM \"QVSYSTEM.QVS401ZLS\", "         \
                                       "\"QVSYSTEM.QVS402ZKO\", \"QVSYSTEM.QVS404ZBR\", "      \
                                       "\"QVSYSTEM.QVS402ZUZ\", \"QVSYSTEM.QVS133KAL\", "      \
                                       "\"QVSYSTEM.QVS133BAK\" WHERE "
// Mixed-case terminal names and classes sort as the server's case-insensitive collation
// sorts them.
#define S41P_SQLITE_TAIL \
    "ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO AND ZBRZZZ = ZUZNUM AND ZKOKAL = KALNUM AND ZBRTTP = " \
    "KALTTP AND " ZEKLOR_SQLITE_COMING_WEEK " AND " ZEKLOR_SQLITE_SAME_DAY                     \
    " AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE("ZKOSTA") " AND " ZEKLOR_ACTIVE(     \
        "ZBRSTA") " AND " ZEKLOR_ACTIVE("ZUZSTA")                                             \
        " ORDER BY Terminalname COLLATE NOCASE, Firma, Zeitplan COLLATE NOCASE, Wochennummer, " \
        "Tagnr, Uhrzeit_Von"

}  // namespace

const CursorDecl kS41P{{S41P_SERVER_HEAD S41P_SERVER_TAIL, S41P_SQLITE_HEAD S41P_SQLITE_TAIL},
                       kColumns,
                       Variant::Plain,
                       0};

// Stored control areas may be padded with blanks, which the server ignores in "=".
const CursorDecl kS41P_Sel{
    .query = {S41P_SERVER_HEAD "ZKONUM = ?  AND  " S41P_SERVER_TAIL,
              S41P_SQLITE_HEAD "rtrim(ZKONUM) = rtrim(?) AND " S41P_SQLITE_TAIL},
    .columns = kColumns,
    .variant = Variant::Plain,
    .parameters = 1,
    .prepared = true};

#undef S41P_SERVER_HEAD
#undef S41P_SERVER_TAIL
#undef S41P_SQLITE_HEAD
#undef S41P_SQLITE_TAIL

const RecordLayout kMgsst41PLayout{kWidths};

namespace {

constexpr CursorTexts kS41PTexts{"Fehler in Fkt. SQLOpenS41P(). RC: %ld",
                                 "Fehler in Fkt. SQLFetchS41P(). RC: %ld"};
constexpr CursorTexts kS41PSelTexts{"Fehler in Fkt. SQLOpenS41P_Sel(). RC: %ld",
                                    "Fehler in Fkt. SQLFetchS41P_Sel(). RC: %ld"};

// The false limits the progress line to runs with debug on.
const PlanUpdate kUpdate{
    kMgsst41PUpdate, {.starting = "Importdatei: %s fuellen: Kontrollbereich: %s"}, false};

// The result of read_cursor goes back unchanged; run_plan_update uses it to decide whether the
// lines may be kept for a later request.
BodyResult fill(Context& ctx, const CursorDecl& decl, std::span<const Param> params,
                const CursorTexts& texts) {
    Cursor cursor(ctx.db, decl);
    return read_cursor(ctx, cursor, kSystemSchema, texts, params, [&ctx](const RowRecord& row) {
        write_fields(ctx.out, kMgsst41PLayout, kFields, row, nullptr);
    });
}

}  // namespace

ExportResult Fill_MGSST41P(Context& ctx) {
    return run_export(ctx, FrameTexts{}, [](Context& c) { return fill(c, kS41P, {}, kS41PTexts); });
}

ExportResult Fill_MGSST41P_Upd(Context& ctx, std::string_view control_area) {
    // The callback may not run at all: within an active job, an area already read is written from
    // its kept lines. It captures control_area as a view, which holds because run_plan_update
    // calls it before returning.
    return run_plan_update(ctx, kUpdate, control_area, [control_area](Context& c) {
        const Param area[] = {Param::text(control_area)};
        return fill(c, kS41P_Sel, area, kS41PSelTexts);
    });
}

}  // namespace zeklor
