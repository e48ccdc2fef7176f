// The terminal tables of the system schema: terminals QVS1140TRM, readers QVS401ZLS,
// control areas QVS402ZKO, time zones QVS402ZUZ, time-zone assignments QVS404ZBR, calendars
// QVS133KAL and the weekday table QVS133BAK.
//
// A small fixed installation, the same for every seed: two active readers of one control
// area, one of them with an opening-time class of its own, and inactive readers, control
// areas, assignments and time zones beside them. The calendar runs from a week before the
// day of the run to 30 days after it, so the coming week of the terminal plan files is
// covered for three weeks after the database was made; the weekday table runs from 500 days
// before to 100 days after it, as the employee detail file needs it for the status periods.
// Day types: 1 working day, 2 Saturday, 3 Sunday; no class has time zones for day type 3, so
// Sundays (and Saturdays for the reader whose class has nothing for them) give the weekly
// time-zone file its blank day records. Weekday numbers run from 1 (Monday) to 7 (Sunday).
//
// The weekly time-zone file reads three cursors per reader and weekday, and the holiday file
// one lookup per terminal and holiday; the installation is kept this small because the fault
// tests run each export once for every database call it makes.
#include <array>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kTerminalColumns{
    Column{"TRMNAM", ColumnType::Text},
    Column{"TRMSPR", ColumnType::Integer},
};

constexpr std::array kReaderColumns{
    Column{"ZLSTRM", ColumnType::Text},    Column{"ZLSLES", ColumnType::Integer},
    Column{"ZLSZKO", ColumnType::Text},    Column{"ZLSTFR", ColumnType::Text},
    Column{"ZLSSTA", ColumnType::Integer},
};

constexpr std::array kAreaColumns{
    Column{"ZKONUM", ColumnType::Text},
    Column{"ZKOKAL", ColumnType::Text},
    Column{"ZKOTFS", ColumnType::Text},
    Column{"ZKOSTA", ColumnType::Integer},
};

constexpr std::array kAssignmentColumns{
    Column{"ZBRZKO", ColumnType::Text},    Column{"ZBRZBK", ColumnType::Text},
    Column{"ZBRZZZ", ColumnType::Integer}, Column{"ZBRTTP", ColumnType::Integer},
    Column{"ZBRZTB", ColumnType::Integer}, Column{"ZBRSTA", ColumnType::Integer},
};

constexpr std::array kZoneColumns{
    Column{"ZUZNUM", ColumnType::Integer},
    Column{"ZUZVON", ColumnType::Integer},
    Column{"ZUZBIS", ColumnType::Integer},
    Column{"ZUZSTA", ColumnType::Integer},
};

constexpr std::array kCalendarColumns{
    Column{"KALNUM", ColumnType::Text},
    Column{"KALDTM", ColumnType::Text},
    Column{"KALTTP", ColumnType::Integer},
};

constexpr std::array kWeekdayColumns{
    Column{"BAKDTM", ColumnType::Text},
    Column{"BAKWTG", ColumnType::Integer},
};

constexpr int kNull = -1;  // a NULL status, time booking or own class in the tables below

inline Value nullable(int value) {
    return value == kNull ? Value() : Value(value);
}
inline Value nullable(std::string_view text) {
    return text.empty() ? Value() : Value(text);
}

struct Terminal {
    std::string_view name;
    int language;  // 1 German, 2 English, 3 French
};

constexpr std::array<Terminal, 2> kTerminals{{
    {"HAUPTEINGANG", 1},  // the active readers
    {"LAGER-NORD", 2},    // only inactive readers
}};

struct Reader {
    std::string_view terminal;
    int number;
    std::string_view area;
    std::string_view own_class;  // empty: the control area's class sets the opening times
    int status;
};

constexpr std::array<Reader, 5> kReaders{{
    {"HAUPTEINGANG", 1, "10", "", 0},
    {"HAUPTEINGANG", 7, "10", "03", kNull},  // opening times of its own class
    {"HAUPTEINGANG", 3, "10", "", 8},
    {"LAGER-NORD", 1, "20", "", 4},
    {"LAGER-NORD", 2, "90", "", 0},  // in a closed control area
}};

struct Area {
    std::string_view number;
    std::string_view calendar;
    std::string_view opening_class;
    int status;
};

constexpr std::array<Area, 3> kAreas{{
    {"10", "1", "01", 0},
    {"20", "1", "02", kNull},  // only an inactive reader
    {"90", "1", "01", 4},      // closed
}};

struct Assignment {
    std::string_view area;
    std::string_view class_number;
    int zone;
    int day_type;
    int time_booking;
    int status;
};

constexpr std::array<Assignment, 10> kAssignments{{
    {"10", "01", 1, 1, 1, 0},
    {"10", "01", 2, 2, 1, 0},
    {"10", "03", 3, 1, kNull, 0},
    {"10", "1001", 4, 1, 0, 0},   // a class number of four characters
    {"10", "12345", 5, 2, 1, 0},  // and one of five
    {"10", "05", 6, 1, 0, 0},     // its time zone is inactive
    {"10", "06", 1, 1, 2, 8},
    {"20", "02", 1, 1, 1, kNull},
    {"20", "04", 1, 1, 0, 4},
    {"90", "01", 1, 1, 1, 0},
}};

struct Interval {
    int zone;
    int from;  // minutes after midnight
    int until;
    int status;
};

constexpr std::array<Interval, 7> kIntervals{{
    {1, 420, 1140, 0},      // 07:00 to 19:00
    {2, 480, 780, 0},       // Saturday morning
    {3, 360, 720, kNull},   // two intervals with a lunch break,
    {3, 780, 1440, kNull},  // the second until midnight: 2400
    {4, 660, 870, 0},       // 11:00 to 14:30
    {5, 0, 1440, 0},        // all day
    {6, 480, 960, 4},
}};

// Day type of `day`: 1 Monday to Friday, 2 Saturday, 3 Sunday.
int day_type(std::chrono::sys_days day) {
    unsigned weekday = std::chrono::weekday(day).iso_encoding();
    return weekday <= 5 ? 1 : weekday == 6 ? 2 : 3;
}

}  // namespace

void generate_terminals(Database& db, DemoContext& context) {
    TableWriter terminals(db, "QVSYSTEM", "QVS1140TRM", kTerminalColumns);
    for (const Terminal& t : kTerminals) terminals.add({t.name, t.language});

    TableWriter readers(db, "QVSYSTEM", "QVS401ZLS", kReaderColumns);
    for (const Reader& r : kReaders) {
        readers.add({r.terminal, r.number, r.area, nullable(r.own_class), nullable(r.status)});
    }

    TableWriter areas(db, "QVSYSTEM", "QVS402ZKO", kAreaColumns);
    for (const Area& a : kAreas) {
        areas.add({a.number, a.calendar, a.opening_class, nullable(a.status)});
    }

    TableWriter assignments(db, "QVSYSTEM", "QVS404ZBR", kAssignmentColumns);
    for (const Assignment& a : kAssignments) {
        assignments.add({a.area, a.class_number, a.zone, a.day_type, nullable(a.time_booking),
                         nullable(a.status)});
    }

    TableWriter zones(db, "QVSYSTEM", "QVS402ZUZ", kZoneColumns);
    for (const Interval& i : kIntervals) {
        zones.add({i.zone, i.from, i.until, nullable(i.status)});
    }

    TableWriter calendars(db, "QVSYSTEM", "QVS133KAL", kCalendarColumns);
    TableWriter weekdays(db, "QVSYSTEM", "QVS133BAK", kWeekdayColumns);
    for (int offset = -500; offset <= 100; ++offset) {
        std::chrono::sys_days day = context.today + std::chrono::days(offset);
        std::string date = iso_date(day);
        if (offset >= -7 && offset <= 30) calendars.add({"1", date, day_type(day)});
        weekdays.add({date, static_cast<int>(std::chrono::weekday(day).iso_encoding())});
    }
}

}  // namespace zeklor::demo
