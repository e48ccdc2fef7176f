#include "terminal/s20p_reference.h"

#include "db/cursor.h"
#include "output/interface_file.h"
#include "terminal/mgsst20p.h"
#include "terminal/plan_sqlite_forms.h"

namespace zeklor::test {

namespace {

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
#define S20P_SERVER_CONDITIONS                                                               \
    "ZLSZKO =  ZKONUM  AND    ((ZLSTFR is not NULL AND ZLSTFR =  ZBRZBK) OR  (ZLSTFR is "    \
    "NULL     AND ZKOTFS =  ZBRZBK))  AND    ZKOKAL = KALNUM   AND    ZBRZZZ = ZUZNUM   "    \
    "AND    CONVERT(varchar(8), KALDTM, 112) >= CONVERT(varchar(8),getdate(),112)  AND    "  \
    "CONVERT(varchar(8), KALDTM, 112) <= CONVERT(varchar(8),dateadd(dd,6,getdate()),112)  "  \
    "AND    KALDTM = BAKDTM  AND    ((ZLSSTA <> 4 AND ZLSSTA <> 8) or ZLSSTA is null)  AND " \
    "   ((ZKOSTA <> 4 AND ZKOSTA <> 8) or ZKOSTA is null)  AND    ((ZBRSTA <> 4 AND ZBRSTA " \
    "<> 8) or ZBRSTA is null)  AND    ((ZUZSTA <> 4 AND ZUZSTA <> 8) or ZUZSTA is null)  "
#define S20P_SERVER_TAIL S20P_SERVER_CONDITIONS "ORDER BY Terminal,Leser, TagNr "

#define S20P_SQLITE_HEAD \
    "SELECT DISTINCT ZLSTRM AS Terminal, " ZEKLOR_SQLITE_TWO_DIGITS("ZLSLES")             \
    " AS Leser, BAKWTG AS TagNr FROM \"QVSYSTEM.QVS401ZLS\", \"QVSYSTEM.QVS402ZKO\", "    \
    "\"QVSYSTEM.QVS404ZBR\", \"QVSYSTEM.QVS402ZUZ\", \"QVSYSTEM.QVS133KAL\", "            \
    "\"QVSYSTEM.QVS133BAK\" WHERE "
#define S20P_SQLITE_CONDITIONS                                                                 \
    "ZLSZKO = ZKONUM AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND "    \
    "ZKOTFS = ZBRZBK)) AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM AND " ZEKLOR_SQLITE_COMING_WEEK \
    " AND " ZEKLOR_SQLITE_SAME_DAY " AND " ZEKLOR_ACTIVE("ZLSSTA") " AND " ZEKLOR_ACTIVE(      \
        "ZKOSTA") " AND " ZEKLOR_ACTIVE("ZBRSTA") " AND " ZEKLOR_ACTIVE("ZUZSTA")
// Mixed-case terminal names sort as the server's case-insensitive collation sorts them.
#define S20P_SQLITE_TAIL S20P_SQLITE_CONDITIONS " ORDER BY Terminal COLLATE NOCASE, Leser, TagNr"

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
// the server turns into the number 0: the SQLite text converts it the same way. The order,
// which the cursor leaves to the database, is the one the file's statement fixes: by
// from-time, the intervals without one last. It matters where the blank time zone has
// intervals without from-time: the first interval of a day's blank pass is written whatever
// its from-time, the later ones only with one.
const CursorDecl kS20PUhrZeit{
    {" SELECT replace(str(floor(ZUZVON / 60), 2, 0), ' ', '0') +  replace(str(ZUZVON - "
     "floor(ZUZVON / 60) * 60, 2, 0), ' ', '0') AS Offen_Vo, replace(str(floor(ZUZBIS / 60), "
     "2, 0), ' ', '0') +  replace(str(ZUZBIS - floor(ZUZBIS / 60) * 60, 2, 0), ' ', '0') AS "
     "Offen_Bis  FROM QVSYSTEM.QVS402ZUZ  WHERE ZUZNUM = ? ORDER BY CASE WHEN ZUZVON IS NULL "
     "THEN 1 ELSE 0 END, Offen_Vo, Offen_Bis",
     "SELECT " ZEKLOR_SQLITE_HHMM("ZUZVON") " AS Offen_Vo, " ZEKLOR_SQLITE_HHMM(
         "ZUZBIS") " AS Offen_Bis FROM \"QVSYSTEM.QVS402ZUZ\" WHERE ZUZNUM = CAST(? AS INTEGER) "
                   "ORDER BY CASE WHEN ZUZVON IS NULL THEN 1 ELSE 0 END, Offen_Vo, Offen_Bis"},
    kTimeColumns,
    Variant::Plain,
    1};

#undef S20P_SERVER_HEAD
#undef S20P_SERVER_CONDITIONS
#undef S20P_SERVER_TAIL
#undef S20P_SQLITE_HEAD
#undef S20P_SQLITE_CONDITIONS
#undef S20P_SQLITE_TAIL

void append(std::string& out, std::initializer_list<std::string_view> fields) {
    format_record(kMgsst20PLayout, fields, out);
}

// One terminal/reader/weekday: the write test of the nested loop. False when a cursor failed.
bool day_records(const RowRecord& day, Cursor& zones, Cursor& times, std::string& out) {
    const Param zone_params[] = {Param::text(day.view(0)), Param::text(day.view(1)),
                                 Param::text(day.view(2))};
    if (zones.open({}, zone_params).code != 0) return false;
    bool day_written = false;
    for (;;) {
        int rc = zones.fetch().code;
        if (rc != 0 && rc != SQL_NO_DATA) return false;
        const std::string zeitzone(zones.row().view(0));
        const Param time_params[] = {Param::text(zeitzone)};
        if (times.open({}, time_params).code != 0) return false;
        do {
            rc = times.fetch().code;
            if (rc != 0 && rc != SQL_NO_DATA) return false;
            const std::string_view offen_vo = times.row().view(0);
            if (!offen_vo.empty() || (zeitzone.empty() && !day_written)) {
                append(out, {day.view(0), day.view(1), day.view(2), zeitzone, offen_vo,
                             times.row().view(1)});
            }
            day_written = true;
        } while (rc == 0);
        times.close();
        if (zeitzone.empty()) break;
    }
    zones.close();
    return true;
}

}  // namespace

std::optional<std::string> nested_20p_records(Context& ctx,
                                              std::optional<std::string_view> control_area) {
    Cursor days(ctx.db, control_area ? kS20P_Sel : kS20P);
    std::vector<Param> params;
    if (control_area) params.push_back(Param::text(*control_area));
    if (days.open({}, params).code != 0) return std::nullopt;
    Cursor zones(ctx.db, kS20PTagesPlan);
    Cursor times(ctx.db, kS20PUhrZeit);
    std::string out;
    for (;;) {
        const int rc = days.fetch().code;
        if (rc == SQL_NO_DATA) break;
        if (rc != 0 || !day_records(days.row(), zones, times, out)) return std::nullopt;
    }
    return out;
}

}  // namespace zeklor::test
