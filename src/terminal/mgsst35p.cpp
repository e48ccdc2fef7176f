/*
 * Reads one row per active reader and time-zone assignment through a cursor and writes it as a
 * record laid out by kFields. The two entry points share fill, write_row and the query pieces;
 * they differ in the frame around them and in the condition on the control area. Control passes
 * from run_export or run_plan_update to fill, and from there through read_cursor to write_row. The
 * select lists, kColumns and kFields rely on the same column order, so a change to one has to be
 * carried into the others and into the index used by write_row.
 */
#include "terminal/mgsst35p.h"

#include "frame/export_frame.h"
#include "frame/record_fields.h"
#include "terminal/plan_sqlite_forms.h"
#include "terminal/plan_update.h"

namespace zeklor {

namespace {

// Terminalname, Firma, Berechtigungsklasse, Leser, WocheLeser, Wochenplan (the class again,
// cut to 3 characters by its field), Kontrollbereich, Zeitzone, Zeitbuchung_erlaubt.
constexpr Column kColumns[] = {{256}, {4}, {6}, {3}, {3}, {4}, {6}, {6}, {2, false, true}};

// Each width is one less than the size in kColumns, and the second number is the position in the
// select list. Column 8 is not copied: given(1) reserves one character, which write_row supplies.
constexpr RecordField kFields[] = {
    from_column(255, 0),
    from_column(3, 1),
    from_column(5, 2),
    from_column(2, 3),
    from_column(2, 4),
    from_column(3, 5),
    from_column(5, 6),
    from_column(5, 7),
    given(1),  // whether time bookings are allowed
};
constexpr auto kWidths = widths_of(kFields);

// The file of one control area is the whole file with the control area ahead of the other
// conditions.
#define S35P_SERVER_HEAD                                                                       \
    " SELECT DISTINCT  ZLSTRM\t     AS Terminalname, '001'       AS Firma, ZBRZBK      AS "    \
    "Berechtigungsklasse, replace(str(ZLSLES,2),' ','0') AS Leser, "                           \
    "replace(str(ZLSLES,2),' ','0') AS WocheLeser, ZBRZBK      AS Wochenplan, ZLSZKO      AS " \
    "Kontrollbereich, ZBRZZZ      AS Zeitzone, COALESCE(ZBRZTB, 0)  AS Zeitbuchung_erlaubt  "  \
    "FROM    QVSYSTEM.QVS401ZLS, QVSYSTEM.QVS402ZKO,  QVSYSTEM.QVS404ZBR  WHERE   "
// The explicit null tests keep rows without a status, since a comparison with NULL is not true.
// The text starts with a join condition, so a condition put before it has to end in AND.
#define S35P_SERVER_TAIL                                                                      \
    "ZLSZKO = ZKONUM  AND   ZLSZKO = ZBRZKO  AND   ((ZLSSTA <> 4 AND ZLSSTA <> 8) or ZLSSTA " \
    "is null)  AND   ((ZKOSTA <> 4 AND ZKOSTA <> 8) or ZKOSTA is null)  AND   ((ZBRSTA <> 4 " \
    "AND ZBRSTA <> 8) or ZBRSTA is null) ORDER    BY Firma, Berechtigungsklasse, Leser"

// SQLite would take QVSYSTEM before a dot for an attached database, so the dotted name is quoted
// as one identifier.
#define S35P_SQLITE_HEAD \
    "SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS " \
    "Berechtigungsklasse, " \
    ZEKLOR_SQLITE_TWO_DIGITS("ZLSLES") " AS Leser, " ZEKLOR_SQLITE_TWO_DIGITS(               \
        "ZLSLES") " AS WocheLeser, ZBRZBK AS Wochenplan, ZLSZKO AS Kontrollbereich, ZBRZZZ " \
                  "AS Zeitzone, COALESCE(ZBRZTB, 0) AS Zeitbuchung_erlaubt FROM "            \
                  "\"QVSYSTEM.QVS401ZLS\", \"QVSYSTEM.QVS402ZKO\", \"QVSYSTEM.QVS404ZBR\" WHERE "
// NOCASE puts class a1 before B1, which SQLite's default byte order would reverse.
#define S35P_SQLITE_TAIL \
    "ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE( \
        "ZKOSTA") " AND " ZEKLOR_ACTIVE("ZBRSTA")                                           \
        " ORDER BY Firma, Berechtigungsklasse COLLATE NOCASE, Leser"

}  // namespace

const CursorDecl kS35P{{S35P_SERVER_HEAD S35P_SERVER_TAIL, S35P_SQLITE_HEAD S35P_SQLITE_TAIL},
                       kColumns,
                       Variant::Plain,
                       0};

// Stored control areas may be padded with blanks, which the server ignores in "=".
const CursorDecl kS35P_Sel{
    .query = {S35P_SERVER_HEAD "ZKONUM = ?  AND   " S35P_SERVER_TAIL,
              S35P_SQLITE_HEAD "rtrim(ZKONUM) = rtrim(?) AND " S35P_SQLITE_TAIL},
    .columns = kColumns,
    .variant = Variant::Plain,
    .parameters = 1,
    .prepared = true};

#undef S35P_SERVER_HEAD
#undef S35P_SERVER_TAIL
#undef S35P_SQLITE_HEAD
#undef S35P_SQLITE_TAIL

const RecordLayout kMgsst35PLayout{kWidths};

namespace {

constexpr CursorTexts kS35PTexts{"Fehler in Fkt. SQLOpenS35P(). RC: %ld",
                                 "Fehler in Fkt. SQLFetchS35P(). RC: %ld"};
constexpr CursorTexts kS35PSelTexts{"Fehler in Fkt. SQLOpenS35P_Sel(). RC: %ld",
                                    "Fehler in Fkt. SQLFetchS35P_Sel(). RC: %ld"};

// The true writes the progress line even when debug is off; its two placeholders take the path,
// then the control area.
const PlanUpdate kUpdate{
    kMgsst35PUpdate, {.starting = "Importdatei: %s fuellen: Kontrollbereich: %s"}, true};

// The time-booking value arrives as a number (0 for NULL): only 1 allows time bookings.
std::string_view zeitbuchung_erlaubt(std::int32_t value) {
    return value == 1 ? "1" : "0";
}

// Index 8 is the ninth column, Zeitbuchung_erlaubt; a value of 2 is written as "0", just like
// NULL.
void write_row(Context& ctx, const RowRecord& row) {
    write_fields(ctx.out, kMgsst35PLayout, kFields, row, nullptr,
                 {zeitbuchung_erlaubt(row.integer(8))});
}

BodyResult fill(Context& ctx, const CursorDecl& decl, std::span<const Param> params,
                const CursorTexts& texts) {
    Cursor cursor(ctx.db, decl);
    return read_cursor(ctx, cursor, kSystemSchema, texts, params,
                       [&ctx](const RowRecord& row) { write_row(ctx, row); });
}

}  // namespace

ExportResult Fill_MGSST35P(Context& ctx) {
    return run_export(ctx, FrameTexts{}, [](Context& c) { return fill(c, kS35P, {}, kS35PTexts); });
}

ExportResult Fill_MGSST35P_Upd(Context& ctx, std::string_view control_area) {
    return run_plan_update(ctx, kUpdate, control_area, [control_area](Context& c) {
        // The array lives until fill returns, so the span over it stays valid while the rows are
        // read.
        const Param area[] = {Param::text(control_area)};
        return fill(c, kS35P_Sel, area, kS35PSelTexts);
    });
}

}  // namespace zeklor
