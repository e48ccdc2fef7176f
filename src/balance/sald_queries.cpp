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

const LookupDecl kUrvLookup{
    {"SELECT COALESCE(urvvjr, 0.0), COALESCE(urvgur, 0.0), COALESCE(urvgur, 0.0) - "
     "COALESCE(urvvjr, 0.0) + COALESCE(urvvtg, 0.0) FROM %s.qvs332urv WHERE urvpnr = ? AND "
     "urvjhr = CONVERT(varchar(4), getdate(), 112)",
     R"(SELECT COALESCE(urvvjr, 0.0), COALESCE(urvgur, 0.0), COALESCE(urvgur, 0.0) - COALESCE(urvvjr, 0.0) + COALESCE(urvvtg, 0.0) FROM "%s.qvs332urv" WHERE rtrim(urvpnr) = rtrim(?) AND CAST(urvjhr AS INTEGER) = CAST(strftime('%Y','now','localtime') AS INTEGER))"},
    kUrvColumns,
    1};

// A row dated today counts once today has begun: earlier than the current moment.
const LookupDecl kUtgLookup{
    {"SELECT utggut, utgvtg, utgrtg FROM %s.qvs332utg WHERE UTGPNR = ? AND utgdtm = (SELECT "
     "MAX(utgdtm) FROM %s.qvs332utg WHERE UTGPNR = ? AND utgdtm < getdate())",
     R"(SELECT utggut, utgvtg, utgrtg FROM "%s.qvs332utg" WHERE rtrim(UTGPNR) = rtrim(?) AND datetime(utgdtm) = (SELECT MAX(datetime(utgdtm)) FROM "%s.qvs332utg" WHERE rtrim(UTGPNR) = rtrim(?) AND datetime(utgdtm) < datetime('now','localtime')))"},
    kUtgColumns,
    2};

const LookupDecl kSfzLookup{
    {"SELECT sfzans, sfzgen, sfzrst, sfzvpl, sfzant FROM %s.qvs332sfz WHERE sfzpnr = ? AND "
     "CONVERT(varchar(10), sfzdtm, 104) = CONVERT(varchar(10), dateadd(day, -1, getdate()), "
     "104)",
     R"(SELECT sfzans, sfzgen, sfzrst, sfzvpl, sfzant FROM "%s.qvs332sfz" WHERE rtrim(sfzpnr) = rtrim(?) AND date(sfzdtm) = date('now','localtime','-1 day'))"},
    kSfzColumns,
    1};

// The carry-over of yesterday's year: on the first day of a year, the old year's.
const LookupDecl kSfvLookup{
    {"SELECT sfvvtg FROM %s.qvs332sfv WHERE sfvpnr = ? AND sfvjhr = CONVERT(varchar(4), "
     "dateadd(day, -1, getdate()), 112)",
     R"(SELECT sfvvtg FROM "%s.qvs332sfv" WHERE rtrim(sfvpnr) = rtrim(?) AND CAST(sfvjhr AS INTEGER) = CAST(strftime('%Y','now','localtime','-1 day') AS INTEGER))"},
    kSfvColumns,
    1};

// Strictly before today: earlier than today's midnight.
const LookupDecl kTgbLookup{
    {"SELECT CONVERT(varchar(8), getdate(), 112), tgbsa1 + tgbvt1, tgbsa2 + tgbvt2, tgbsa3 + "
     "tgbvt3, tgbsa4 + tgbvt4, tgbsa5 + tgbvt5, tgbsa6 + tgbvt6, tgbsa7 + tgbvt7 FROM "
     "%s.qvs320tgb WHERE tgbztr = 1 AND tgbpnr = ? AND tgbdtm = (SELECT MAX(tgbdtm) FROM "
     "%s.qvs320tgb WHERE tgbztr = 1 AND tgbpnr = ? AND tgbdtm < CONVERT(varchar(8), getdate(), "
     "112))",
     R"(SELECT strftime('%Y%m%d','now','localtime'), CAST(tgbsa1 + tgbvt1 AS INTEGER), CAST(tgbsa2 + tgbvt2 AS INTEGER), CAST(tgbsa3 + tgbvt3 AS INTEGER), CAST(tgbsa4 + tgbvt4 AS INTEGER), CAST(tgbsa5 + tgbvt5 AS INTEGER), CAST(tgbsa6 + tgbvt6 AS INTEGER), CAST(tgbsa7 + tgbvt7 AS INTEGER) FROM "%s.qvs320tgb" WHERE CAST(tgbztr AS INTEGER) = 1 AND rtrim(tgbpnr) = rtrim(?) AND datetime(tgbdtm) = (SELECT MAX(datetime(tgbdtm)) FROM "%s.qvs320tgb" WHERE CAST(tgbztr AS INTEGER) = 1 AND rtrim(tgbpnr) = rtrim(?) AND date(tgbdtm) < date('now','localtime')))"},
    kTgbColumns,
    2};

const LookupDecl kTagLookup{
    {"SELECT TagAkp FROM %s.Qvs327Tag WHERE TagPnr = ? AND TagTag = (SELECT MAX(TagTag) FROM "
     "%s.Qvs327Tag WHERE TagPnr = ? AND TagTag < CONVERT(varchar(8), getdate(), 112))",
     R"(SELECT CAST(TagAkp AS INTEGER) FROM "%s.Qvs327Tag" WHERE rtrim(TagPnr) = rtrim(?) AND datetime(TagTag) = (SELECT MAX(datetime(TagTag)) FROM "%s.Qvs327Tag" WHERE rtrim(TagPnr) = rtrim(?) AND date(TagTag) < date('now','localtime')))"},
    kTagColumns,
    2};

// The reads for a block of holders: each holder's number bound with its position and
// compared as the read compares it, each correlated subquery asking for that holder. On
// SQLite the year and account conditions compare an expression of the column, which no
// index can serve, so the planner never indexes the whole table for a block on them: it
// searches each holder's rows by the key.
const BlockQuery kUrvBlock{
    {"SELECT k.n, COALESCE(u.urvvjr, 0.0), COALESCE(u.urvgur, 0.0), COALESCE(u.urvgur, 0.0) - "
     "COALESCE(u.urvvjr, 0.0) + COALESCE(u.urvvtg, 0.0) FROM (VALUES %k) AS k(n, v) JOIN "
     "%s.qvs332urv u ON u.urvpnr = k.v WHERE u.urvjhr = CONVERT(varchar(4), getdate(), 112)",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, COALESCE(u.urvvjr, 0.0), COALESCE(u.urvgur, 0.0), COALESCE(u.urvgur, 0.0) - COALESCE(u.urvvjr, 0.0) + COALESCE(u.urvvtg, 0.0) FROM k JOIN "%s.qvs332urv" u ON rtrim(u.urvpnr) = rtrim(k.v) WHERE CAST(u.urvjhr AS INTEGER) = CAST(strftime('%Y','now','localtime') AS INTEGER))"},
    kUrvColumns};

const BlockQuery kUtgBlock{
    {"SELECT k.n, u.utggut, u.utgvtg, u.utgrtg FROM (VALUES %k) AS k(n, v) JOIN %s.qvs332utg u "
     "ON u.UTGPNR = k.v WHERE u.utgdtm = (SELECT MAX(m.utgdtm) FROM %s.qvs332utg m WHERE "
     "m.UTGPNR = k.v AND m.utgdtm < getdate())",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, u.utggut, u.utgvtg, u.utgrtg FROM k JOIN "%s.qvs332utg" u ON rtrim(u.UTGPNR) = rtrim(k.v) WHERE datetime(u.utgdtm) = (SELECT MAX(datetime(m.utgdtm)) FROM "%s.qvs332utg" m WHERE rtrim(m.UTGPNR) = rtrim(k.v) AND datetime(m.utgdtm) < datetime('now','localtime')))"},
    kUtgColumns};

const BlockQuery kSfzBlock{
    {"SELECT k.n, s.sfzans, s.sfzgen, s.sfzrst, s.sfzvpl, s.sfzant FROM (VALUES %k) AS k(n, v) "
     "JOIN %s.qvs332sfz s ON s.sfzpnr = k.v WHERE CONVERT(varchar(10), s.sfzdtm, 104) = "
     "CONVERT(varchar(10), dateadd(day, -1, getdate()), 104)",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, s.sfzans, s.sfzgen, s.sfzrst, s.sfzvpl, s.sfzant FROM k JOIN "%s.qvs332sfz" s ON rtrim(s.sfzpnr) = rtrim(k.v) WHERE date(s.sfzdtm) = date('now','localtime','-1 day'))"},
    kSfzColumns};

const BlockQuery kSfvBlock{
    {"SELECT k.n, f.sfvvtg FROM (VALUES %k) AS k(n, v) JOIN %s.qvs332sfv f ON f.sfvpnr = k.v "
     "WHERE f.sfvjhr = CONVERT(varchar(4), dateadd(day, -1, getdate()), 112)",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, f.sfvvtg FROM k JOIN "%s.qvs332sfv" f ON rtrim(f.sfvpnr) = rtrim(k.v) WHERE CAST(f.sfvjhr AS INTEGER) = CAST(strftime('%Y','now','localtime','-1 day') AS INTEGER))"},
    kSfvColumns};

const BlockQuery kTgbBlock{
    {"SELECT k.n, CONVERT(varchar(8), getdate(), 112), t.tgbsa1 + t.tgbvt1, t.tgbsa2 + "
     "t.tgbvt2, t.tgbsa3 + t.tgbvt3, t.tgbsa4 + t.tgbvt4, t.tgbsa5 + t.tgbvt5, t.tgbsa6 + "
     "t.tgbvt6, t.tgbsa7 + t.tgbvt7 FROM (VALUES %k) AS k(n, v) JOIN %s.qvs320tgb t ON "
     "t.tgbpnr = k.v WHERE t.tgbztr = 1 AND t.tgbdtm = (SELECT MAX(m.tgbdtm) FROM %s.qvs320tgb m "
     "WHERE m.tgbztr = 1 AND m.tgbpnr = k.v AND m.tgbdtm < CONVERT(varchar(8), getdate(), 112))",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, strftime('%Y%m%d','now','localtime'), CAST(t.tgbsa1 + t.tgbvt1 AS INTEGER), CAST(t.tgbsa2 + t.tgbvt2 AS INTEGER), CAST(t.tgbsa3 + t.tgbvt3 AS INTEGER), CAST(t.tgbsa4 + t.tgbvt4 AS INTEGER), CAST(t.tgbsa5 + t.tgbvt5 AS INTEGER), CAST(t.tgbsa6 + t.tgbvt6 AS INTEGER), CAST(t.tgbsa7 + t.tgbvt7 AS INTEGER) FROM k JOIN "%s.qvs320tgb" t ON rtrim(t.tgbpnr) = rtrim(k.v) WHERE CAST(t.tgbztr AS INTEGER) = 1 AND datetime(t.tgbdtm) = (SELECT MAX(datetime(m.tgbdtm)) FROM "%s.qvs320tgb" m WHERE CAST(m.tgbztr AS INTEGER) = 1 AND rtrim(m.tgbpnr) = rtrim(k.v) AND date(m.tgbdtm) < date('now','localtime')))"},
    kTgbColumns};

const BlockQuery kTagBlock{
    {"SELECT k.n, t.TagAkp FROM (VALUES %k) AS k(n, v) JOIN %s.Qvs327Tag t ON t.TagPnr = k.v "
     "WHERE t.TagTag = (SELECT MAX(m.TagTag) FROM %s.Qvs327Tag m WHERE m.TagPnr = k.v AND "
     "m.TagTag < CONVERT(varchar(8), getdate(), 112))",
     R"(WITH k(n, v) AS (VALUES %k) SELECT k.n, CAST(t.TagAkp AS INTEGER) FROM k JOIN "%s.Qvs327Tag" t ON rtrim(t.TagPnr) = rtrim(k.v) WHERE datetime(t.TagTag) = (SELECT MAX(datetime(m.TagTag)) FROM "%s.Qvs327Tag" m WHERE rtrim(m.TagPnr) = rtrim(k.v) AND date(m.TagTag) < date('now','localtime')))"},
    kTagColumns};

SaldBlocks::SaldBlocks()
    : urv(kUrvBlock), utg(kUtgBlock), sfz(kSfzBlock), sfv(kSfvBlock), tgb(kTgbBlock),
      tag(kTagBlock) {}

void SaldBlocks::run(Context& ctx, std::span<const std::string> holders) {
    for (BlockAnswers* block : {&urv, &utg, &sfz, &sfv, &tgb, &tag}) {
        block->forget();
        if (holders.size() >= kBlockMinimum) block->run(ctx.db, ctx.state.current_schema, holders);
    }
}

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

int read_result(const LookupOutcome& outcome) {
    switch (outcome.step) {
        case LookupOutcome::AllocFailed:
        case LookupOutcome::ExecFailed:
            return -1;
        case LookupOutcome::Row:
            return 0;
        case LookupOutcome::NoData:
            return SQL_NO_DATA;
        case LookupOutcome::FetchFailed:
        case LookupOutcome::Other:
            break;
    }
    return outcome.rc;
}

// Runs one read with the personnel number bound `times` times; `take` sees the row when one
// came. The block's answer serves when it has one: no row, or one with nothing cut (of
// more rows the read takes the first in the server's order, which only it can tell).
template <typename Take>
int run_read(Context& ctx, const LookupDecl& decl, const BlockAnswers* answers,
             std::size_t index, std::string_view personnel_number, Take take) {
    if (answers != nullptr && answers->ran() && answers->rows(index) <= 1 &&
        !answers->first_cut(index)) {
        if (answers->rows(index) == 0) return SQL_NO_DATA;
        take(answers->first(index));
        return 0;
    }
    const Param once[] = {Param::text(personnel_number)};
    const Param twice[] = {Param::text(personnel_number), Param::text(personnel_number)};
    std::span<const Param> params =
        decl.parameters == 2 ? std::span<const Param>(twice) : std::span<const Param>(once);
    RowRecord row(decl.columns);
    LookupOutcome outcome = run_lookup(ctx.db, decl, ctx.state.current_schema, params, row);
    if (outcome.step == LookupOutcome::Row) take(row);
    return read_result(outcome);
}

}  // namespace

std::string holiday_text(double value) {
    if (value == 0) return std::string(kSaldNumberDefault);
    return signed_days_text(value);
}

int SQLOpenSald(Context& ctx, Cursor& cursor, std::string_view tenant_number) {
    const Param params[] = {Param::text(tenant_number)};
    return cursor.open(ctx.state.current_schema, params);
}

int SQLFetchSald(Cursor& cursor, SaldRecord& record, std::string& personnel_number) {
    int rc = cursor.fetch();
    if (rc != 0) return rc;
    take_sald_row(cursor.row(), record, personnel_number);
    return 0;
}

void take_sald_row(const RowRecord& row, SaldRecord& record, std::string& personnel_number) {
    record[kSaldIdn] = row.view(0);
    record[kSaldSto] = row.view(1);
    record[kSaldLiz] = row.view(2);
    record[kSaldMnd] = row.view(3);
    personnel_number = row.view(4);
}

void SQLCloseSald(Cursor& cursor) {
    cursor.close();
}

// The answers of `read` in the block, if any.
const BlockAnswers* answers(BlockRow block, BlockAnswers SaldBlocks::*read) {
    return block.blocks == nullptr ? nullptr : &(block.blocks->*read);
}

int SQLReadUrv(Context& ctx, std::string_view personnel_number, SaldRecord& record,
               SaldValues& values, BlockRow block) {
    return run_read(ctx, kUrvLookup, answers(block, &SaldBlocks::urv), block.index,
                    personnel_number, [&](const RowRecord& row) {
        take_number(row, 0, values.uvj);
        take_number(row, 1, values.uan);
        take_number(row, 2, values.ulj);
        record[kSaldW03] = holiday_text(values.uvj);
        record[kSaldW04] = holiday_text(values.ulj);
        record[kSaldW08] = holiday_text(values.uan);
    });
}

int SQLReadUtg(Context& ctx, std::string_view personnel_number, SaldRecord& record,
               SaldValues& values, BlockRow block) {
    return run_read(ctx, kUtgLookup, answers(block, &SaldBlocks::utg), block.index,
                    personnel_number, [&](const RowRecord& row) {
        take_number(row, 0, values.uge);
        take_number(row, 1, values.uvp);
        take_number(row, 2, values.urs);
        record[kSaldW05] = holiday_text(values.uge);
        record[kSaldW06] = holiday_text(values.uvp);
        record[kSaldW07] = holiday_text(values.urs);
    });
}

int SQLReadSfz(Context& ctx, std::string_view personnel_number, SaldRecord&, SaldValues& values,
               BlockRow block) {
    int rc = run_read(ctx, kSfzLookup, answers(block, &SaldBlocks::sfz), block.index,
                      personnel_number, [&](const RowRecord& row) {
        take_number(row, 0, values.san);
        take_number(row, 1, values.sge);
        take_number(row, 2, values.srs);
        take_number(row, 3, values.svp);
        take_number(row, 4, values.sat);
    });
    if (rc != 0 && rc != SQL_NO_DATA) return rc;
    // A day without shift free time still reads the carry-over.
    return run_read(ctx, kSfvLookup, answers(block, &SaldBlocks::sfv), block.index,
                    personnel_number,
                    [&](const RowRecord& row) { take_number(row, 0, values.svj); });
}

int SQLReadTgb(Context& ctx, std::string_view personnel_number, SaldRecord& record,
               SaldValues& values, BlockRow block) {
    return run_read(ctx, kTgbLookup, answers(block, &SaldBlocks::tgb), block.index,
                    personnel_number, [&](const RowRecord& row) {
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

int SQLReadTag(Context& ctx, std::string_view personnel_number, SaldRecord& record,
               SaldValues& values, BlockRow block) {
    return run_read(ctx, kTagLookup, answers(block, &SaldBlocks::tag), block.index,
                    personnel_number, [&](const RowRecord& row) {
        take_integer(row, 0, values.traffic_light);
        record[kSaldAkp] = traffic_light_text(values.traffic_light);
    });
}

}  // namespace zeklor
