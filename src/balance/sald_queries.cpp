#include "balance/sald_queries.h"

#include "balance/number_forms.h"

namespace zeklor {

namespace {

// Badge number, site, licence number, tenant number and personnel number, each a
// character more than its field holds.
constexpr Column kSaldColumns[] = {{51}, {9}, {6}, {6}, {9}};

// Balances are numbers of the database; they are read as text and converted in the classic
// locale, which keeps every digit the driver gives (a double's shortest form or more).
constexpr Column kNumber{41};
constexpr Column kMinutes{0, false, true};

constexpr Column kUrvColumns[] = {kNumber, kNumber, kNumber};
constexpr Column kUtgColumns[] = {kNumber, kNumber, kNumber};
constexpr Column kSfzColumns[] = {kNumber, kNumber, kNumber, kNumber, kNumber};
constexpr Column kSfvColumns[] = {kNumber};
constexpr Column kTgbColumns[] = {{9},      kMinutes, kMinutes, kMinutes,
                                  kMinutes, kMinutes, kMinutes, kMinutes};
constexpr Column kTagColumns[] = {kMinutes};

// The SQLite texts compare dates normalised by datetime() or date(), as a date alone means
// its midnight, and trim the bound numbers, which the server compares padded; the joins
// compare the keys as stored. The minutes are cast to integers there, which truncates a
// stored fraction as the server's conversion to a 32-bit integer does. Years and the
// account number are compared as integers on both sides, so that a column declared as a
// number, as text or without a type compares alike, as the server compares a number
// column with the text of a year.

}  // namespace

// Valid now: started no later than the current moment and open-ended, or ending no earlier
// than it without a start, or the moment between start and end, both included.
const CursorDecl kSaldCursor{
    {"SELECT DISTINCT ASWNUM, AWVSTO, ASWLIZ, ASWMND, ASWPNR FROM QVSYSTEM.QVS301ASW, "
     "QVSYSTEM.QVS113AWV, %s.QVS300PNR WHERE aswnum = awvnum AND aswpnr = pnrnum AND aswmnd = ? "
     "AND ((aswgvo <= getdate() AND aswgbi IS NULL) OR (aswgbi >= getdate() AND aswgvo IS "
     "NULL) OR (getdate() BETWEEN aswgvo AND aswgbi))",
     R"(SELECT DISTINCT ASWNUM, AWVSTO, ASWLIZ, ASWMND, ASWPNR FROM "QVSYSTEM.QVS301ASW", "QVSYSTEM.QVS113AWV", "%s.QVS300PNR" WHERE aswnum = awvnum AND aswpnr = pnrnum AND rtrim(aswmnd) = rtrim(?) AND ((datetime(aswgvo) <= datetime('now','localtime') AND aswgbi IS NULL) OR (datetime(aswgbi) >= datetime('now','localtime') AND aswgvo IS NULL) OR (datetime('now','localtime') BETWEEN datetime(aswgvo) AND datetime(aswgbi))))"},
    kSaldColumns,
    Variant::Plain,
    1};

// The failures of a balance read give the driver's result.
constexpr LookupFailures kDriverResults{FailureCode::Driver, FailureCode::Driver};

// Each read's constant is the server's year, day or moment it compares with, computed once
// by a block query, in the type of the column it is compared with: a year as a number, a
// day as a date, a moment as a moment. The server then compares the column as it is
// stored, with no conversion of every row (a day's text of style 104, a year's of style 112
// select the same rows).
const KeyedRead kUrvRead{
    {{.columns = "COALESCE(urvvjr, 0.0), COALESCE(urvgur, 0.0), COALESCE(urvgur, 0.0) - "
                 "COALESCE(urvvjr, 0.0) + COALESCE(urvvtg, 0.0)",
      .table = "%s.qvs332urv",
      .key = "urvpnr = %v",
      .condition = "urvjhr = %c",
      .constant = "YEAR(getdate())"},
     {.columns = "COALESCE(urvvjr, 0.0), COALESCE(urvgur, 0.0), COALESCE(urvgur, 0.0) - "
                 "COALESCE(urvvjr, 0.0) + COALESCE(urvvtg, 0.0)",
      .table = R"("%s.qvs332urv")",
      .key = "rtrim(urvpnr) = rtrim(%v)",
      .condition = "CAST(urvjhr AS INTEGER) = %c",
      .constant = "CAST(strftime('%Y','now','localtime') AS INTEGER)"}},
    kUrvColumns,
    kDriverResults};

// A row dated today counts once today has begun: earlier than the current moment.
const KeyedRead kUtgRead{{{.columns = "utggut, utgvtg, utgrtg",
                           .table = "%s.qvs332utg",
                           .key = "UTGPNR = %v",
                           .latest = "utgdtm",
                           .before = "utgdtm < %c",
                           .constant = "getdate()"},
                          {.columns = "utggut, utgvtg, utgrtg",
                           .table = R"("%s.qvs332utg")",
                           .key = "rtrim(UTGPNR) = rtrim(%v)",
                           .latest = "datetime(utgdtm)",
                           .before = "datetime(utgdtm) < %c",
                           .constant = "datetime('now','localtime')"}},
                         kUtgColumns,
                         kDriverResults};

const KeyedRead kSfzRead{{{.columns = "sfzans, sfzgen, sfzrst, sfzvpl, sfzant",
                           .table = "%s.qvs332sfz",
                           .key = "sfzpnr = %v",
                           .condition = "CAST(sfzdtm AS date) = %c",
                           .constant = "CAST(dateadd(day, -1, getdate()) AS date)"},
                          {.columns = "sfzans, sfzgen, sfzrst, sfzvpl, sfzant",
                           .table = R"("%s.qvs332sfz")",
                           .key = "rtrim(sfzpnr) = rtrim(%v)",
                           .condition = "date(sfzdtm) = %c",
                           .constant = "date('now','localtime','-1 day')"}},
                         kSfzColumns,
                         kDriverResults};

// The carry-over of yesterday's year: on the first day of a year, the old year's.
const KeyedRead kSfvRead{
    {{.columns = "sfvvtg",
      .table = "%s.qvs332sfv",
      .key = "sfvpnr = %v",
      .condition = "sfvjhr = %c",
      .constant = "YEAR(dateadd(day, -1, getdate()))"},
     {.columns = "sfvvtg",
      .table = R"("%s.qvs332sfv")",
      .key = "rtrim(sfvpnr) = rtrim(%v)",
      .condition = "CAST(sfvjhr AS INTEGER) = %c",
      .constant = "CAST(strftime('%Y','now','localtime','-1 day') AS INTEGER)"}},
    kSfvColumns,
    kDriverResults};

// Strictly before today: earlier than today's midnight, which the server's text of today
// (style 112) means when it is compared with a moment; it is that moment once.
const KeyedRead kTgbRead{
    {{.columns = "tgbsa1 + tgbvt1, tgbsa2 + tgbvt2, tgbsa3 + tgbvt3, tgbsa4 + tgbvt4, tgbsa5 "
                 "+ tgbvt5, tgbsa6 + tgbvt6, tgbsa7 + tgbvt7",
      .table = "%s.qvs320tgb",
      .key = "tgbpnr = %v",
      .condition = "tgbztr = 1",
      .latest = "tgbdtm",
      .before = "tgbdtm < %c",
      .constant = "CAST(CONVERT(varchar(8), getdate(), 112) AS datetime)",
      .clock_column = "CONVERT(varchar(8), getdate(), 112)"},
     {.columns = "CAST(tgbsa1 + tgbvt1 AS INTEGER), CAST(tgbsa2 + tgbvt2 AS INTEGER), "
                 "CAST(tgbsa3 + tgbvt3 AS INTEGER), CAST(tgbsa4 + tgbvt4 AS INTEGER), "
                 "CAST(tgbsa5 + tgbvt5 AS INTEGER), CAST(tgbsa6 + tgbvt6 AS INTEGER), "
                 "CAST(tgbsa7 + tgbvt7 AS INTEGER)",
      .table = R"("%s.qvs320tgb")",
      .key = "rtrim(tgbpnr) = rtrim(%v)",
      .condition = "CAST(tgbztr AS INTEGER) = 1",
      .latest = "datetime(tgbdtm)",
      .before = "date(tgbdtm) < %c",
      .constant = "date('now','localtime')",
      .clock_column = "strftime('%Y%m%d','now','localtime')"}},
    kTgbColumns,
    kDriverResults};

const KeyedRead kTagRead{{{.columns = "TagAkp",
                           .table = "%s.Qvs327Tag",
                           .key = "TagPnr = %v",
                           .latest = "TagTag",
                           .before = "TagTag < %c",
                           .constant = "CAST(CONVERT(varchar(8), getdate(), 112) AS datetime)"},
                          {.columns = "CAST(TagAkp AS INTEGER)",
                           .table = R"("%s.Qvs327Tag")",
                           .key = "rtrim(TagPnr) = rtrim(%v)",
                           .latest = "datetime(TagTag)",
                           .before = "date(TagTag) < %c",
                           .constant = "date('now','localtime')"}},
                         kTagColumns,
                         kDriverResults};

const KeyedCursor kSaldReads{
    kSaldCursor, "ASWPNR", 4, {&kUrvRead, &kUtgRead, &kSfzRead, &kSfvRead, &kTgbRead, &kTagRead}};

namespace {

bool is_null(const RowRecord& row, std::size_t column) {
    return row.reported_length(column) == SQL_NULL_DATA;
}

void take_number(const RowRecord& row, std::size_t column, double& value) {
    if (!is_null(row, column)) value = read_number(row.view(column));
}

void take_integer(const RowRecord& row, std::size_t column, std::int32_t& value) {
    if (!is_null(row, column)) value = row.integer(column);
}

// Runs one read for the holder: from the block where it answers, else on its own.
DbStatus run_read(Context& ctx, std::string_view schema, const KeyedRead& read, BlockRow block,
                  std::string_view personnel_number, const TakeRow& take) {
    const BlockAnswers* answers = block.blocks == nullptr ? nullptr : block.blocks->of(read);
    return read_keyed(ctx.db, schema, read, answers, block.index, personnel_number, take);
}

}  // namespace

std::string holiday_text(double value) {
    if (value == 0) return std::string(kSaldNumberDefault);
    return signed_days_text(value);
}

void take_sald_row(const RowRecord& row, SaldRecord& record, std::string& personnel_number) {
    record[kSaldIdn] = row.view(0);
    record[kSaldSto] = row.view(1);
    record[kSaldLiz] = row.view(2);
    record[kSaldMnd] = row.view(3);
    personnel_number = row.view(4);
}

DbStatus SQLReadUrv(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block) {
    return run_read(ctx, schema, kUrvRead, block, personnel_number, [&](const RowRecord& row) {
        take_number(row, 0, values.uvj);
        take_number(row, 1, values.uan);
        take_number(row, 2, values.ulj);
        record[kSaldW03] = holiday_text(values.uvj);
        record[kSaldW04] = holiday_text(values.ulj);
        record[kSaldW08] = holiday_text(values.uan);
    });
}

DbStatus SQLReadUtg(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block) {
    return run_read(ctx, schema, kUtgRead, block, personnel_number, [&](const RowRecord& row) {
        take_number(row, 0, values.uge);
        take_number(row, 1, values.uvp);
        take_number(row, 2, values.urs);
        record[kSaldW05] = holiday_text(values.uge);
        record[kSaldW06] = holiday_text(values.uvp);
        record[kSaldW07] = holiday_text(values.urs);
    });
}

DbStatus SQLReadSfz(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord&, SaldValues& values, BlockRow block) {
    DbStatus read =
        run_read(ctx, schema, kSfzRead, block, personnel_number, [&](const RowRecord& row) {
            take_number(row, 0, values.san);
            take_number(row, 1, values.sge);
            take_number(row, 2, values.srs);
            take_number(row, 3, values.svp);
            take_number(row, 4, values.sat);
        });
    if (!read.ok() && read.code != SQL_NO_DATA) return read;
    // A day without shift free time still reads the carry-over.
    return run_read(ctx, schema, kSfvRead, block, personnel_number,
                    [&](const RowRecord& row) { take_number(row, 0, values.svj); });
}

DbStatus SQLReadTgb(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block) {
    return run_read(ctx, schema, kTgbRead, block, personnel_number, [&](const RowRecord& row) {
        if (!is_null(row, 0)) values.date = row.view(0);
        for (std::size_t i = 0; i < values.sa.size(); ++i) take_integer(row, i + 1, values.sa[i]);
        const auto& sa = values.sa;
        record[kSaldW01] = values.date;
        record[kSaldW02] = signed_hours_text(sa[0]);
        for (std::size_t i = 1; i < sa.size(); ++i) {
            record[static_cast<SaldField>(kSaldW09 + i - 1)] = signed_hours_text(sa[i]);
        }
        // Sums in whole minutes, wide enough for any two accounts.
        record[kSaldW15] = signed_hours_text(std::int64_t{sa[0]} + sa[1]);
        record[kSaldW16] = signed_hours_text(std::int64_t{sa[1]} + sa[2]);
    });
}

DbStatus SQLReadTag(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block) {
    return run_read(ctx, schema, kTagRead, block, personnel_number, [&](const RowRecord& row) {
        take_integer(row, 0, values.traffic_light);
        record[kSaldAkp] = traffic_light_text(values.traffic_light);
    });
}

}  // namespace zeklor
