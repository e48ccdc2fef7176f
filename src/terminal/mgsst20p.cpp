#include "terminal/mgsst20p.h"

#include <span>

#include "frame/export_frame.h"
#include "platform/stop.h"
#include "terminal/plan_sqlite_forms.h"
#include "terminal/plan_update.h"

namespace zeklor {

namespace {

constexpr std::size_t kWidths[] = {255, 2, 1, 5, 4, 4};

// Terminal, Leser, TagNr; Zeitzone; Offen_Vo, Offen_Bis.
constexpr Column kDayColumns[] = {{256}, {3}, {2}};
constexpr Column kZoneColumns[] = {{6}};
constexpr Column kTimeColumns[] = {{5}, {5}};

// The day list of one control area is the day list with the control area ahead of the
// other conditions.
#define S20P_SERVER_HEAD                                                                  \
    " SELECT DISTINCT  ZLSTRM AS Terminal,  replace(str(ZLSLES, 2),' ','0') AS Leser, "   \
    "BAKWTG AS TagNr  FROM QVSYSTEM.QVS401ZLS, QVSYSTEM.QVS402ZKO, QVSYSTEM.QVS404ZBR,  " \
    "QVSYSTEM.QVS402ZUZ, QVSYSTEM.QVS133KAL, QVSYSTEM.QVS133BAK  WHERE    "
#define S20P_SERVER_TAIL                                                                     \
    "ZLSZKO =  ZKONUM  AND    ((ZLSTFR is not NULL AND ZLSTFR =  ZBRZBK) OR  (ZLSTFR is "    \
    "NULL     AND ZKOTFS =  ZBRZBK))  AND    ZKOKAL = KALNUM   AND    ZBRZZZ = ZUZNUM   "    \
    "AND    CONVERT(varchar(8), KALDTM, 112) >= CONVERT(varchar(8),getdate(),112)  AND    "  \
    "CONVERT(varchar(8), KALDTM, 112) <= CONVERT(varchar(8),dateadd(dd,6,getdate()),112)  "  \
    "AND    KALDTM = BAKDTM  AND    ((ZLSSTA <> 4 AND ZLSSTA <> 8) or ZLSSTA is null)  AND " \
    "   ((ZKOSTA <> 4 AND ZKOSTA <> 8) or ZKOSTA is null)  AND    ((ZBRSTA <> 4 AND ZBRSTA " \
    "<> 8) or ZBRSTA is null)  AND    ((ZUZSTA <> 4 AND ZUZSTA <> 8) or ZUZSTA is null)  "   \
    "ORDER BY Terminal,Leser, TagNr "

#define S20P_SQLITE_HEAD \
    "SELECT DISTINCT ZLSTRM AS Terminal, " ZEKLOR_SQLITE_TWO_DIGITS("ZLSLES")             \
    " AS Leser, BAKWTG AS TagNr FROM \"QVSYSTEM.QVS401ZLS\", \"QVSYSTEM.QVS402ZKO\", "    \
    "\"QVSYSTEM.QVS404ZBR\", \"QVSYSTEM.QVS402ZUZ\", \"QVSYSTEM.QVS133KAL\", "            \
    "\"QVSYSTEM.QVS133BAK\" WHERE "
// Mixed-case terminal names sort as the server's case-insensitive collation sorts them.
#define S20P_SQLITE_TAIL                                                                       \
    "ZLSZKO = ZKONUM AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND "    \
    "ZKOTFS = ZBRZBK)) AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM AND " ZEKLOR_SQLITE_COMING_WEEK \
    " AND " ZEKLOR_SQLITE_SAME_DAY                                                             \
    " AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE("ZKOSTA") " AND " ZEKLOR_ACTIVE(     \
        "ZBRSTA") " AND " ZEKLOR_ACTIVE("ZUZSTA") " ORDER BY Terminal COLLATE NOCASE, Leser, " \
                                                  "TagNr"

}  // namespace

const CursorDecl kS20P{{S20P_SERVER_HEAD S20P_SERVER_TAIL, S20P_SQLITE_HEAD S20P_SQLITE_TAIL},
                       kDayColumns,
                       Variant::Plain,
                       0};

// Stored control areas may be padded with blanks, which the server ignores in "=".
const CursorDecl kS20P_Sel{{S20P_SERVER_HEAD "ZKONUM = ?  AND    " S20P_SERVER_TAIL,
                            S20P_SQLITE_HEAD "rtrim(ZKONUM) = rtrim(?) AND " S20P_SQLITE_TAIL},
                           kDayColumns,
                           Variant::Plain,
                           1};

#undef S20P_SERVER_HEAD
#undef S20P_SERVER_TAIL
#undef S20P_SQLITE_HEAD
#undef S20P_SQLITE_TAIL

// The time zones that apply on one weekday: the day list's conditions for one terminal,
// reader and weekday, and the assignment's day type equal to the calendar date's. The reader
// and the weekday arrive as text and compare as numbers, as the server converts them.
const CursorDecl kS20PTagesPlan{
    {" SELECT DISTINCT ZBRZZZ  FROM QVSYSTEM.QVS401ZLS, QVSYSTEM.QVS402ZKO, QVSYSTEM.QVS404ZBR, "
     " QVSYSTEM.QVS402ZUZ, QVSYSTEM.QVS133KAL, QVSYSTEM.QVS133BAK  WHERE    ZLSTRM = ?  AND    "
     "ZLSLES = ?  AND    BAKWTG = ?  AND    ((ZLSTFR is not NULL AND ZLSTFR =  ZBRZBK) OR  "
     "(ZLSTFR is NULL     AND ZKOTFS =  ZBRZBK))  AND    ZLSZKO =  ZKONUM  AND    ZBRTTP = "
     "KALTTP  AND    ZKOKAL = KALNUM   AND    ZBRZZZ = ZUZNUM   AND    CONVERT(varchar(8), "
     "KALDTM, 112) >= CONVERT(varchar(8),getdate(),112)  AND    CONVERT(varchar(8), KALDTM, "
     "112) <= CONVERT(varchar(8),dateadd(dd,6,getdate()),112)  AND    KALDTM = BAKDTM  AND    "
     "((ZLSSTA <> 4 AND ZLSSTA <> 8) or ZLSSTA is null)  AND    ((ZKOSTA <> 4 AND ZKOSTA <> 8) "
     "or ZKOSTA is null)  AND    ((ZBRSTA <> 4 AND ZBRSTA <> 8) or ZBRSTA is null)  AND    "
     "((ZUZSTA <> 4 AND ZUZSTA <> 8) or ZUZSTA is null) ",
     "SELECT DISTINCT ZBRZZZ FROM \"QVSYSTEM.QVS401ZLS\", \"QVSYSTEM.QVS402ZKO\", "
     "\"QVSYSTEM.QVS404ZBR\", \"QVSYSTEM.QVS402ZUZ\", \"QVSYSTEM.QVS133KAL\", "
     "\"QVSYSTEM.QVS133BAK\" WHERE ZLSTRM = ? AND ZLSLES = CAST(? AS INTEGER) AND BAKWTG = "
     "CAST(? AS INTEGER) AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND "
     "ZKOTFS = ZBRZBK)) AND ZLSZKO = ZKONUM AND ZBRTTP = KALTTP AND ZKOKAL = KALNUM AND ZBRZZZ "
     "= ZUZNUM AND " ZEKLOR_SQLITE_COMING_WEEK " AND " ZEKLOR_SQLITE_SAME_DAY
     " AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE("ZKOSTA") " AND " ZEKLOR_ACTIVE(
         "ZBRSTA") " AND " ZEKLOR_ACTIVE("ZUZSTA")},
    kZoneColumns,
    Variant::Plain,
    3};

// The opening intervals of one time zone. A blank time zone is sent as an empty text, which
// the server turns into the number 0: the SQLite text converts it the same way.
const CursorDecl kS20PUhrZeit{
    {" SELECT replace(str(floor(ZUZVON / 60), 2, 0), ' ', '0') +  replace(str(ZUZVON - "
     "floor(ZUZVON / 60) * 60, 2, 0), ' ', '0') AS Offen_Vo, replace(str(floor(ZUZBIS / 60), "
     "2, 0), ' ', '0') +  replace(str(ZUZBIS - floor(ZUZBIS / 60) * 60, 2, 0), ' ', '0') AS "
     "Offen_Bis  FROM QVSYSTEM.QVS402ZUZ  WHERE ZUZNUM = ? ",
     "SELECT " ZEKLOR_SQLITE_HHMM("ZUZVON") " AS Offen_Vo, " ZEKLOR_SQLITE_HHMM(
         "ZUZBIS") " AS Offen_Bis FROM \"QVSYSTEM.QVS402ZUZ\" WHERE ZUZNUM = CAST(? AS INTEGER)"},
    kTimeColumns,
    Variant::Plain,
    1};

const RecordLayout kMgsst20PLayout{kWidths};

namespace {

// The messages of one day list; the full run names the day-list fetch for all three.
struct DayListTexts {
    CursorTexts day_list;
    const char* zones_open_error;
};

constexpr DayListTexts kS20PTexts{
    {"Fehler in Fkt. SQLFetchS20P(). RC: %ld", "Fehler in Fkt. SQLFetchS20P(). RC: %ld"},
    "Fehler in Fkt. SQLFetchS20P(). RC: %ld"};
constexpr DayListTexts kS20PSelTexts{
    {"Fehler in Fkt. SQLOpenS20P_Sel(). RC: %ld", "Fehler in Fkt. SQLFetchS20P_Sel(). RC: %ld"},
    "Fehler in Fkt. SQLFetchS20PTagesPlan(). RC: %ld"};

const FrameTexts kFrameTexts{.starting = "Importdatei: %s fuellen..."};

const PlanUpdate kUpdate{kMgsst20PUpdate,
                         {.open_failed = "Oeffnen der Datei %s fehlgeschlagen.",
                          .starting = "Importdatei: %s fuellen: Kontrollbereich: %s"},
                         false};

void log_rc(Context& ctx, const char* text, int rc) {
    ctx.db.log_failure(text, static_cast<long>(rc));
}

// The records of one terminal/reader/weekday: every opening interval with an open-from of
// every time zone that applies, or one blank day record when nothing has been fetched from
// the opening times yet and no time zone applies. false after a logged failure; the cursors
// are closed from the inside out either way.
bool write_day(Context& ctx, const RowRecord& day, Cursor& zones, Cursor& times,
               const DayListTexts& texts) {
    const Param zone_params[] = {Param::text(day.view(0)), Param::text(day.view(1)),
                                 Param::text(day.view(2))};
    int rc = zones.open({}, zone_params);
    if (rc != 0) {
        log_rc(ctx, texts.zones_open_error, rc);
        return false;
    }
    bool day_written = false;
    bool failed = false;
    for (;;) {
        rc = zones.fetch();
        if (rc != 0 && rc != SQL_NO_DATA) {
            log_rc(ctx, "Fehler in Fkt. SQLFetchS20PTagesPlan(). RC: %ld", rc);
            failed = true;
            break;
        }
        // Blank once the time zones are exhausted: that pass may write the blank day record.
        std::string_view zeitzone = zones.row().view(0);
        const Param time_params[] = {Param::text(zeitzone)};
        rc = times.open({}, time_params);
        if (rc != 0) {
            log_rc(ctx, "Fehler in Fkt. SQLOpenS20PUhrZeit(). RC: %ld", rc);
            failed = true;
            break;
        }
        do {
            rc = times.fetch();
            if (rc != 0 && rc != SQL_NO_DATA) {
                log_rc(ctx, "Fehler in Fkt. SQLFetchS20PUhrZeit(). RC: %ld", rc);
                failed = true;
                break;
            }
            std::string_view offen_vo = times.row().view(0);
            if (!offen_vo.empty() || (zeitzone.empty() && !day_written)) {
                Write_MGSST20P(ctx.out, {day.view(0), day.view(1), day.view(2), zeitzone, offen_vo,
                                         times.row().view(1)});
            }
            day_written = true;
        } while (rc == 0);
        times.close();
        if (failed || zeitzone.empty()) break;
    }
    zones.close();
    return !failed;
}

BodyResult fill_days(Context& ctx, const CursorDecl& day_list, std::span<const Param> params,
                     const DayListTexts& texts) {
    Cursor days(ctx.db, day_list);
    int rc = days.open({}, params);
    if (rc != 0) {
        log_rc(ctx, texts.day_list.open_error, rc);
        return BodyResult::OpenFailed;
    }
    Cursor zones(ctx.db, kS20PTagesPlan);
    Cursor times(ctx.db, kS20PUhrZeit);
    bool failed = false;
    while (!failed) {
        if (stop_request() != 0) {  // run control logs the stop
            failed = true;
            break;
        }
        rc = days.fetch();
        if (rc == SQL_NO_DATA) break;
        if (rc != 0) {
            log_rc(ctx, texts.day_list.fetch_error, rc);
            failed = true;
            break;
        }
        failed = !write_day(ctx, days.row(), zones, times, texts);
    }
    days.close();
    return failed ? BodyResult::Failed : BodyResult::Written;
}

}  // namespace

void Write_MGSST20P(InterfaceFile& out, const S20PRecord& r) {
    out.write(kMgsst20PLayout,
              {r.terminal, r.leser, r.tag_nr, r.zeitzone, r.offen_vo, r.offen_bis});
}

int Fill_MGSST20P(Context& ctx) {
    return run_export(ctx, kFrameTexts,
                      [](Context& c) { return fill_days(c, kS20P, {}, kS20PTexts); });
}

int Fill_MGSST20P_Upd(Context& ctx, std::string_view control_area) {
    return run_plan_update(ctx, kUpdate, control_area, [control_area](Context& c) {
        const Param area[] = {Param::text(control_area)};
        return fill_days(c, kS20P_Sel, area, kS20PSelTexts);
    });
}

}  // namespace zeklor
