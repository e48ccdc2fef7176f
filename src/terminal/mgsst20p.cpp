#include "terminal/mgsst20p.h"

#include <cstdint>
#include <span>

#include "frame/export_frame.h"
#include "frame/record_fields.h"
#include "terminal/plan_sqlite_forms.h"
#include "terminal/plan_update.h"

namespace zeklor {

namespace {

// The day's three, Zeitzone, Offen_Vo, Offen_Bis, the pass (1 the blank time zone's), the
// order of the intervals without from-time and the day's number.
constexpr Column kWeekColumns[] = {
    {256}, {3}, {2}, {6}, {5}, {5}, {0, false, true}, {0, false, true}, {0, false, true}};

constexpr RecordField kFields[] = {
    from_column(255, 0),  // terminal
    from_column(2, 1),    // reader
    from_column(1, 2),    // weekday
    given(5),             // the time zone, blank on the blank pass
    from_column(4, 4),    // open from
    from_column(4, 5),    // open until
};
constexpr auto kWidths = widths_of(kFields);

// The conditions of the day list of the nested cursors (day list, time zones of each day,
// opening times of each time zone) that this file was first read with: the week's time zones
// of every active reader.
#define S20P_SERVER_CONDITIONS                                                               \
    "ZLSZKO =  ZKONUM  AND    ((ZLSTFR is not NULL AND ZLSTFR =  ZBRZBK) OR  (ZLSTFR is "    \
    "NULL     AND ZKOTFS =  ZBRZBK))  AND    ZKOKAL = KALNUM   AND    ZBRZZZ = ZUZNUM   "    \
    "AND    CONVERT(varchar(8), KALDTM, 112) >= CONVERT(varchar(8),getdate(),112)  AND    "  \
    "CONVERT(varchar(8), KALDTM, 112) <= CONVERT(varchar(8),dateadd(dd,6,getdate()),112)  "  \
    "AND    KALDTM = BAKDTM  AND    ((ZLSSTA <> 4 AND ZLSSTA <> 8) or ZLSSTA is null)  AND " \
    "   ((ZKOSTA <> 4 AND ZKOSTA <> 8) or ZKOSTA is null)  AND    ((ZBRSTA <> 4 AND ZBRSTA " \
    "<> 8) or ZBRSTA is null)  AND    ((ZUZSTA <> 4 AND ZUZSTA <> 8) or ZUZSTA is null)  "

#define S20P_SQLITE_CONDITIONS                                                                 \
    "ZLSZKO = ZKONUM AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND "    \
    "ZKOTFS = ZBRZBK)) AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM AND " ZEKLOR_SQLITE_COMING_WEEK \
    " AND " ZEKLOR_SQLITE_SAME_DAY " AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE(      \
        "ZKOSTA") " AND " ZEKLOR_ACTIVE("ZBRSTA") " AND " ZEKLOR_ACTIVE("ZUZSTA")

}  // namespace

// The three cursors in one statement. Basis is the day list's join without its control
// area; the day list (Tage) is taken from it, each day numbered in the day list's order
// (Folge), and so are the time zones of each day (Zonen: the conditions of the time-zone
// cursor are the day list's and the day type, over every control area as that cursor reads
// them), then the opening times of each time zone (pass 0) and of the blank time zone, which
// every day's last pass asks for (pass 1); an outer join keeps a row for a time zone or a
// day without opening times, which reads as the fetch that finds their end (every field
// blank). The time zones of a day are looked up by the day's terminal, reader and weekday
// as the record holds them, and the opening times by the time zone as the record holds it:
// cut to the field's width, a NULL as an empty text (the AS_HELD forms), which is what the
// nested cursors bound. A terminal name longer than its field thus finds the time zones of the
// name cut to 255 characters, not its own, as the nested cursors found them. Ordered by day,
// pass and time zone, so that the rows of each day come as the nested cursors visit them;
// the intervals of a time zone by their from-time, those without one last (the nested
// cursors take them in the order the table holds them).
// The server turns a text compared with an integer column into a number, an empty one into
// 0: a NULL number field is compared as that 0.
#define S20P_SERVER_AS_HELD(x, width) "COALESCE(LEFT(" x ", " width "), '')"
#define S20P_SERVER_NUMBER_AS_HELD(x, width) "COALESCE(LEFT(" x ", " width "), 0)"
#define S20P_WEEK_SERVER_HEAD                                                                    \
    "WITH Basis AS (SELECT ZKONUM, ZLSTRM, ZLSLES, BAKWTG, ZBRZZZ, ZBRTTP, KALTTP FROM "         \
    "QVSYSTEM.QVS401ZLS, QVSYSTEM.QVS402ZKO, QVSYSTEM.QVS404ZBR, QVSYSTEM.QVS402ZUZ, "           \
    "QVSYSTEM.QVS133KAL, QVSYSTEM.QVS133BAK WHERE " S20P_SERVER_CONDITIONS                       \
    "), Tage AS (SELECT Terminal, Leser, TagNr, ROW_NUMBER() OVER (ORDER BY Terminal, Leser, "   \
    "TagNr) AS Folge FROM (SELECT DISTINCT ZLSTRM AS Terminal, replace(str(ZLSLES, 2),' ','0') " \
    "AS Leser, BAKWTG AS TagNr FROM Basis"
#define S20P_WEEK_SERVER_ZONES \
    ") d), Zonen AS (SELECT DISTINCT t.Folge, t.Terminal, t.Leser, t.TagNr, b.ZBRZZZ AS "      \
    "Zeitzone FROM Tage t JOIN Basis b ON b.ZLSTRM = " S20P_SERVER_AS_HELD("t.Terminal", "255") \
    " AND b.ZLSLES = " S20P_SERVER_NUMBER_AS_HELD("t.Leser", "2") " AND b.BAKWTG = " S20P_SERVER_NUMBER_AS_HELD( \
        "t.TagNr", "1") " WHERE b.ZBRTTP = b.KALTTP) "
#define S20P_SERVER_HHMM(x)                                                          \
    "replace(str(floor(" x " / 60), 2, 0), ' ', '0') + replace(str(" x " - floor(" x \
    " / 60) * 60, 2, 0), ' ', '0')"
#define S20P_WEEK_SERVER_TIMES \
    "SELECT z.Terminal, z.Leser, z.TagNr, z.Zeitzone, " S20P_SERVER_HHMM("u.ZUZVON")            \
    " AS Offen_Vo, " S20P_SERVER_HHMM("u.ZUZBIS")                                               \
    " AS Offen_Bis, 0 AS Durchgang, CASE WHEN u.ZUZVON IS NULL THEN 1 ELSE 0 END AS OhneVon, "  \
    "z.Folge AS Folge FROM Zonen z LEFT JOIN QVSYSTEM.QVS402ZUZ u ON u.ZUZNUM = "               \
    S20P_SERVER_NUMBER_AS_HELD("z.Zeitzone", "5") " UNION ALL SELECT t.Terminal, t.Leser, t.TagNr, "  \
    "NULL, " S20P_SERVER_HHMM("u.ZUZVON") ", " S20P_SERVER_HHMM("u.ZUZBIS")                     \
    ", 1, CASE WHEN u.ZUZVON IS NULL THEN 1 ELSE 0 END, t.Folge FROM Tage t LEFT JOIN "         \
    "QVSYSTEM.QVS402ZUZ u ON u.ZUZNUM = '' ORDER BY Folge, Durchgang, Zeitzone, OhneVon, "      \
    "Offen_Vo, Offen_Bis"
// The SQLite forms compare what the nested cursors bound: the value cut to its field in
// bytes, as the driver cuts it (S20P_SQLITE_AS_HELD: COALESCE leaves it without affinity,
// as a bound value is), the reader and the weekday as the numbers of their texts, the time
// zone and the blank time zone likewise. Terminal names that differ only in case are two
// days here (the server's DISTINCT makes them one): their rows are kept apart by the names
// as they stand.
#define S20P_SQLITE_AS_HELD(x, width) \
    "COALESCE(CAST(substr(CAST(" x " AS BLOB), 1, " width ") AS TEXT), '')"
#define S20P_WEEK_SQLITE_HEAD                                                                  \
    "WITH Basis AS (SELECT ZKONUM, ZLSTRM, ZLSLES, BAKWTG, ZBRZZZ, ZBRTTP, KALTTP FROM "       \
    "\"QVSYSTEM.QVS401ZLS\", \"QVSYSTEM.QVS402ZKO\", \"QVSYSTEM.QVS404ZBR\", "                 \
    "\"QVSYSTEM.QVS402ZUZ\", \"QVSYSTEM.QVS133KAL\", \"QVSYSTEM.QVS133BAK\" "                  \
    "WHERE " S20P_SQLITE_CONDITIONS                                                            \
    "), Tage AS (SELECT Terminal, Leser, TagNr, ROW_NUMBER() OVER (ORDER BY Terminal COLLATE " \
    "NOCASE, Leser, TagNr, Terminal) AS Folge FROM (SELECT DISTINCT ZLSTRM AS "                \
    "Terminal, " ZEKLOR_SQLITE_TWO_DIGITS("ZLSLES") " AS Leser, BAKWTG AS TagNr FROM Basis"
#define S20P_WEEK_SQLITE_ZONES \
    ") d), Zonen AS (SELECT DISTINCT t.Folge, t.Terminal, t.Leser, t.TagNr, b.ZBRZZZ AS "     \
    "Zeitzone FROM Tage t JOIN Basis b ON b.ZLSTRM = " S20P_SQLITE_AS_HELD("t.Terminal", "255") \
    " AND b.ZLSLES = CAST(" S20P_SQLITE_AS_HELD("t.Leser", "2") " AS INTEGER) AND b.BAKWTG = " \
    "CAST(" S20P_SQLITE_AS_HELD("t.TagNr", "1") " AS INTEGER) WHERE b.ZBRTTP = b.KALTTP) "
#define S20P_WEEK_SQLITE_TIMES \
    "SELECT z.Terminal, z.Leser, z.TagNr, z.Zeitzone, " ZEKLOR_SQLITE_HHMM("u.ZUZVON")          \
    " AS Offen_Vo, " ZEKLOR_SQLITE_HHMM("u.ZUZBIS")                                             \
    " AS Offen_Bis, 0 AS Durchgang, CASE WHEN u.ZUZVON IS NULL THEN 1 ELSE 0 END AS OhneVon, "  \
    "z.Folge AS Folge FROM Zonen z LEFT JOIN \"QVSYSTEM.QVS402ZUZ\" u ON u.ZUZNUM = CAST("     \
    S20P_SQLITE_AS_HELD("z.Zeitzone", "5") " AS INTEGER) UNION ALL SELECT t.Terminal, "        \
    "t.Leser, t.TagNr, NULL, " ZEKLOR_SQLITE_HHMM("u.ZUZVON") ", " ZEKLOR_SQLITE_HHMM(          \
        "u.ZUZBIS") ", 1, CASE WHEN u.ZUZVON IS NULL THEN 1 ELSE 0 END, t.Folge FROM Tage t "  \
    "LEFT JOIN \"QVSYSTEM.QVS402ZUZ\" u ON u.ZUZNUM = CAST('' AS INTEGER) ORDER BY Folge, "     \
    "Durchgang, Zeitzone, OhneVon, Offen_Vo, Offen_Bis"

const CursorDecl kS20PWoche{{S20P_WEEK_SERVER_HEAD S20P_WEEK_SERVER_ZONES S20P_WEEK_SERVER_TIMES,
                             S20P_WEEK_SQLITE_HEAD S20P_WEEK_SQLITE_ZONES S20P_WEEK_SQLITE_TIMES},
                            kWeekColumns,
                            Variant::Plain,
                            0};

const CursorDecl kS20PWoche_Sel{
    .query = {S20P_WEEK_SERVER_HEAD
              " WHERE ZKONUM = ?" S20P_WEEK_SERVER_ZONES S20P_WEEK_SERVER_TIMES,
              S20P_WEEK_SQLITE_HEAD
              " WHERE rtrim(ZKONUM) = rtrim(?)" S20P_WEEK_SQLITE_ZONES S20P_WEEK_SQLITE_TIMES},
    .columns = kWeekColumns,
    .variant = Variant::Plain,
    .parameters = 1,
    .prepared = true};

#undef S20P_WEEK_SERVER_HEAD
#undef S20P_WEEK_SERVER_ZONES
#undef S20P_WEEK_SERVER_TIMES
#undef S20P_SERVER_HHMM
#undef S20P_SERVER_AS_HELD
#undef S20P_SERVER_NUMBER_AS_HELD
#undef S20P_SQLITE_AS_HELD
#undef S20P_WEEK_SQLITE_HEAD
#undef S20P_WEEK_SQLITE_ZONES
#undef S20P_WEEK_SQLITE_TIMES
#undef S20P_SERVER_CONDITIONS
#undef S20P_SQLITE_CONDITIONS

const RecordLayout kMgsst20PLayout{kWidths};

namespace {

constexpr CursorTexts kS20PTexts{"Fehler in Fkt. SQLFetchS20P(). RC: %ld",
                                 "Fehler in Fkt. SQLFetchS20P(). RC: %ld"};
constexpr CursorTexts kS20PSelTexts{"Fehler in Fkt. SQLOpenS20P_Sel(). RC: %ld",
                                    "Fehler in Fkt. SQLFetchS20P_Sel(). RC: %ld"};

const FrameTexts kFrameTexts{.starting = "Importdatei: %s fuellen..."};

const PlanUpdate kUpdate{kMgsst20PUpdate,
                         {.open_failed = "Oeffnen der Datei %s fehlgeschlagen.",
                          .starting = "Importdatei: %s fuellen: Kontrollbereich: %s"},
                         false};

// The records of the week statement, day by day: every opening interval with an open-from
// of every time zone that applies, and when nothing had been fetched from the opening times
// of the day before its blank pass, the blank pass's first row (one blank day record when
// it has no opening times). A failure of the statement is logged with the day list's texts.
BodyResult fill_week(Context& ctx, const CursorDecl& week, std::span<const Param> params,
                     const CursorTexts& texts) {
    Cursor rows(ctx.db, week);
    // The number of the day whose rows come, 0 before the first: two days may read alike
    // (terminal names that are the same in their first 255 characters).
    std::int32_t day = 0;
    bool day_written = false;
    return read_cursor(ctx, rows, kSystemSchema, texts, params, [&](const RowRecord& row) {
        if (row.integer(8) != day) {
            day = row.integer(8);
            day_written = false;
        }
        const bool blank_pass = row.integer(6) != 0;
        if (!row.view(4).empty() || (blank_pass && !day_written)) {
            const std::string_view zeitzone = blank_pass ? std::string_view{} : row.view(3);
            write_fields(ctx.out, kMgsst20PLayout, kFields, row, nullptr, {zeitzone});
        }
        // Every fetch of the opening times sets the flag, also the one that finds their end
        // (the row of a time zone or of the blank pass without opening times).
        day_written = true;
    });
}

}  // namespace

ExportResult Fill_MGSST20P(Context& ctx) {
    return run_export(ctx, kFrameTexts,
                      [](Context& c) { return fill_week(c, kS20PWoche, {}, kS20PTexts); });
}

ExportResult Fill_MGSST20P_Upd(Context& ctx, std::string_view control_area) {
    return run_plan_update(ctx, kUpdate, control_area, [control_area](Context& c) {
        const Param area[] = {Param::text(control_area)};
        return fill_week(c, kS20PWoche_Sel, area, kS20PSelTexts);
    });
}

}  // namespace zeklor
