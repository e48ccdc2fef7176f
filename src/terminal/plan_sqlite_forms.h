// Pieces of the SQLite texts of the terminal plan queries, as string-literal macros so that
// each query stays one literal beside its SQL Server text. They reproduce what the server
// computes for integer columns:
//
// - replace(str(x, 2, 0), ' ', '0') is x in two digits with leading zeros, "-9" to "99",
//   "**" when it needs more than two characters, NULL for NULL;
// - the HHMM form of a number of minutes is its hours and its remainder in that form, so
//   480 gives 0800 and 1440 gives 2400 (integer division truncates in both engines);
// - the coming week is the database's today and the six days after it.
//
// No piece may contain a percent sign followed by "s": the cursor engine puts the schema
// there.
#pragma once

#define ZEKLOR_SQLITE_TWO_DIGITS(x)                                             \
    "CASE WHEN (" x ") BETWEEN -9 AND 99 THEN printf('%02d', (" x ")) WHEN (" x \
    ") IS NOT NULL THEN '**' END"

#define ZEKLOR_SQLITE_HHMM(minutes)                                                  \
    "(" ZEKLOR_SQLITE_TWO_DIGITS(minutes " / 60") ") || (" ZEKLOR_SQLITE_TWO_DIGITS( \
        minutes " - " minutes " / 60 * 60") ")"

#define ZEKLOR_SQLITE_COMING_WEEK                                  \
    "date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= " \
    "date('now','localtime','+6 days')"

// Calendar dates and weekday dates may be stored as a date alone or as its midnight. The
// weekday date's own window, a plain text range that either stored form of a day in the
// week falls into, follows from the join; it is there so that the engine need not compare
// every calendar date with every date of the weekday table.
#define ZEKLOR_SQLITE_SAME_DAY                                                              \
    "BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days') AND " \
    "datetime(KALDTM) = datetime(BAKDTM)"

#define ZEKLOR_ACTIVE(status) "((" status " <> 4 AND " status " <> 8) OR " status " IS NULL)"
