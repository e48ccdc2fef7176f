/*
 * Runs the badge cursor and the read functions of the balance file against database tables filled
 * for each test. The tests give each situation its own personnel number, read it into a new record
 * and new values, and compare return code, raw values and formatted fields. The fixture's read
 * wrapper also checks after each call that no statement stayed open. The last test makes single
 * driver calls fail and checks what a broken-off read leaves behind.
 */
#include "balance/sald_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "balance/balance_db.h"

namespace zeklor {
namespace {

using test::Row;
using test::Value;

constexpr const char* kSchema = "MANDANT1";

class SaldReadsTest : public test::BalanceDbTest {
  protected:
    void SetUp() override {
        // The base class comes first: the tables are created in the database it prepares.
        BalanceDbTest::SetUp();
        create_badge_tables();
        create_schema_tables(kSchema);
    }

    // A balance-values row with the seven accounts as (stored balance, correction) pairs.
    Row tgb(const char* pnr, const std::string& day, const char* ztr,
            const std::vector<Value>& pairs) {
        // The pairs come as one flat list, so account n has its balance at index 2 * (n - 1) and
        // its correction right behind it.
        Row row{pnr, day, ztr};
        row.insert(row.end(), pairs.begin(), pairs.end());
        return row;
    }

    template <typename Read>
    int read(Read read_fn, const char* pnr, SaldRecord& record, SaldValues& values) {
        // The return code is handed back and not checked here, because SQL_NO_DATA and injected
        // errors are expected results too. Open statements are counted after every read, whatever
        // its outcome.
        const int rc = read_fn(ctx, kSchema, pnr, record, values, BlockRow{}).code;
        EXPECT_EQ(left_open(), 0u);
        return rc;
    }
};

// A missing date leaves its side open, but one of the two has to be set: B-NOSTART without a start
// is listed, B-NODATES is not. An end date is a midnight, so B-ENDED, valid until yesterday, is
// already over.
TEST_P(SaldReadsTest, BadgeCursorListsTheBadgesValidNow) {
    const test::Value none;
    add_badge(kSchema, {"B-OPEN", "100", "00001", "10115", day(-1), none});
    add_badge(kSchema, {"B-RANGE", "101", "00001", "10115", day(-30), day(30)});
    add_badge(kSchema, {"B-NOSTART", "102", "00001", "10115", none, day(1)});
    add_badge(kSchema, {"B-ENDED", "103", "00001", "10115", day(-30), day(-1)});
    add_badge(kSchema, {"B-TOMORROW", "104", "00001", "10115", day(1), none});
    add_badge(kSchema, {"B-NODATES", "105", "00001", "10115", none, none});
    add_badge(kSchema, {"B-OTHER", "106", "00002", "10115", day(-1), none});
    // A second site gives the badge a second row: the cursor delivers one row per badge and site.
    add_site("B-OPEN", "42381");
    // A badge whose holder is no employee of the tenant.
    suite->insert("QVSYSTEM", "QVS301ASW",
                  {{"ASWNUM"}, {"ASWGVO", test::ColumnType::DateTime}, {"ASWPNR"}, {"ASWMND"}},
                  {{"B-STRANGER", day(-1), "999", "00001"}});
    add_site("B-STRANGER", "10115");

    // As the balance file reads them: the tenant bound, each row taken by take_sald_row.
    Cursor cursor(ctx.db, kSaldCursor);
    const Param tenant[] = {Param::text("00001")};
    ASSERT_EQ(cursor.open(kSchema, tenant).code, 0);
    // A multiset leaves the order of the rows open and still counts duplicates, which a plain set
    // would hide.
    std::multiset<std::string> rows;
    SaldRecord record;
    std::string pnr;
    DbStatus fetched;
    while ((fetched = cursor.fetch()).ok()) {
        // Record and number are reused for every row, so take_sald_row has to overwrite each field
        // compared here, or values of the previous badge would show up.
        take_sald_row(cursor.row(), record, pnr);
        rows.insert(record[kSaldIdn] + "|" + record[kSaldSto] + "|" + record[kSaldLiz] + "|" +
                    record[kSaldMnd] + "|" + pnr);
    }
    // The loop ends on an error as well as at the end of the rows; without this check a failed
    // fetch would look like a short list.
    EXPECT_EQ(fetched.code, SQL_NO_DATA);
    // Closed by hand, since the cursor object lives on to the end of the test and would otherwise
    // still count as open below.
    cursor.close();
    EXPECT_EQ(rows, (std::multiset<std::string>{
                        "B-OPEN|10115|00001|00001|100", "B-OPEN|42381|00001|00001|100",
                        "B-RANGE|10115|00001|00001|101", "B-NOSTART|10115|00001|00001|102"}));
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(SaldReadsTest, HolidayCarryOverOfTheCurrentYear) {
    // The nines are decoys: a read that took last year's row would show a 9. For 2002 such a row
    // is all there is, and it must count as no data.
    add_urv(kSchema, {
                         {"2001", year(), "5", "30", std::nullopt},
                         {"2001", std::to_string(std::stoi(year()) - 1), "9", "9", "9"},
                         {"2002", std::to_string(std::stoi(year()) - 1), "9", "9", "9"},
                         {"2003", year(), "0", "0.004", "-2.5"},
                         {"2004", year(), std::nullopt, std::nullopt, std::nullopt},
                     });
    struct Case {
        const char* pnr;
        int rc;
        double uvj, uan, ulj;
        std::string_view w03, w04, w08;
    };
    // The expected ulj is gur - vjr + vtg with NULL as 0: 30 - 5 + 0 = 25 for 2001 and 0.004 - 0 -
    // 2.5 = -2.496 for 2003. The row of NULLs for 2004 gives the same zeros as no row at all, but
    // returns 0 and not SQL_NO_DATA.
    const Case cases[] = {
        {"2001", 0, 5, 30, 25, "+     5,00", "+    25,00", "+    30,00"},
        {"2002", SQL_NO_DATA, 0, 0, 0, "      0,00", "      0,00", "      0,00"},
        // Exactly 0 is the unsigned default; a value that only rounds to 0 is signed.
        {"2003", 0, 0, 0.004, -2.496, "      0,00", "-     2,50", "+     0,00"},
        {"2004", 0, 0, 0, 0, "      0,00", "      0,00", "      0,00"},
        {"2009", SQL_NO_DATA, 0, 0, 0, "      0,00", "      0,00", "      0,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnr);
        SaldRecord record;
        SaldValues values;
        EXPECT_EQ(read(SQLReadUrv, c.pnr, record, values), c.rc);
        EXPECT_EQ(values.uvj, c.uvj);
        EXPECT_EQ(values.uan, c.uan);
        // Compared with a tolerance, as -2.496 is the result of a calculation in binary fractions
        // and need not be exact to the last bit.
        EXPECT_DOUBLE_EQ(values.ulj, c.ulj);
        EXPECT_EQ(record[kSaldW03], c.w03);
        EXPECT_EQ(record[kSaldW04], c.w04);
        EXPECT_EQ(record[kSaldW08], c.w08);
    }
}

TEST_P(SaldReadsTest, HolidayDaysOfTheLatestDayBeforeNow) {
    // The latest row that has begun is taken as a whole. For 3003 the NULL of yesterday gives 0
    // and is not filled with the 4 of the day before.
    add_utg(kSchema, {
                         {"3001", day(-3), "1", "2", "3"},
                         {"3001", day(-1), "10", "0", std::nullopt},
                         {"3001", day(1), "99", "99", "99"},  // tomorrow
                         {"3002", day(-1), "1", "1", "1"},
                         {"3002", day(), "7.5", "-2.5", "12.25"},  // today has begun
                         {"3003", day(-2), "4", "4", "4"},
                         {"3003", day(-1), std::nullopt, "3", "0.5"},
                     });
    struct Case {
        const char* pnr;
        int rc;
        double uge, uvp, urs;
        std::string_view w05, w06, w07;
    };
    const Case cases[] = {
        {"3001", 0, 10, 0, 0, "+    10,00", "      0,00", "      0,00"},
        {"3002", 0, 7.5, -2.5, 12.25, "+     7,50", "-     2,50", "+    12,25"},
        {"3003", 0, 0, 3, 0.5, "      0,00", "+     3,00", "+     0,50"},
        {"3009", SQL_NO_DATA, 0, 0, 0, "      0,00", "      0,00", "      0,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnr);
        SaldRecord record;
        SaldValues values;
        EXPECT_EQ(read(SQLReadUtg, c.pnr, record, values), c.rc);
        EXPECT_EQ(values.uge, c.uge);
        EXPECT_EQ(values.uvp, c.uvp);
        EXPECT_EQ(values.urs, c.urs);
        EXPECT_EQ(record[kSaldW05], c.w05);
        EXPECT_EQ(record[kSaldW06], c.w06);
        EXPECT_EQ(record[kSaldW07], c.w07);
    }
}

TEST_P(SaldReadsTest, ShiftFreeTimeOfYesterdayAndItsCarryOver) {
    // Here the day has to be yesterday itself, not the latest one before now: the row of 4002 is
    // two days old and is not used. The time of day does not matter, so 13:30 yesterday counts for
    // 4003.
    add_sfz(kSchema, {
                         {"4001", day(-1), "1", "2", "3", "4", "5"},
                         {"4001", day(), "9", "9", "9", "9", "9"},
                         {"4002", day(-2), "9", "9", "9", "9", "9"},
                         {"4003", day(-1) + " 13:30:00", "1.5", std::nullopt, "0", "0", "0"},
                     });
    add_sfv(kSchema, {
                         {"4001", year(-1), "6.5"},
                         {"4002", year(-1), "2"},
                         {"4004", std::to_string(std::stoi(year(-1)) - 1), "7"},
                     });
    struct Case {
        const char* pnr;
        int rc;
        double san, sge, srs, svp, sat, svj;
    };
    // Two statements run, and the code returned is that of the second, the carry-over. So 4002
    // returns 0 without any shift free time, and 4003 returns SQL_NO_DATA although san was read as
    // 1.5.
    const Case cases[] = {
        {"4001", 0, 1, 2, 3, 4, 5, 6.5},
        {"4002", 0, 0, 0, 0, 0, 0, 2},  // no shift free time yesterday: the carry-over counts
        {"4003", SQL_NO_DATA, 1.5, 0, 0, 0, 0, 0},
        {"4004", SQL_NO_DATA, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnr);
        SaldRecord record;
        SaldValues values;
        EXPECT_EQ(read(SQLReadSfz, c.pnr, record, values), c.rc);
        EXPECT_EQ(values.san, c.san);
        EXPECT_EQ(values.sge, c.sge);
        EXPECT_EQ(values.srs, c.srs);
        EXPECT_EQ(values.svp, c.svp);
        EXPECT_EQ(values.sat, c.sat);
        EXPECT_EQ(values.svj, c.svj);
        // These values go into SaldValues alone, where the keys SVJ, SAN and so on find them; the
        // record has to stay as it was created.
        EXPECT_EQ(record.fields, SaldRecord().fields);  // no record field
    }
}

TEST_P(SaldReadsTest, BalanceValuesOfTheLatestDayBeforeToday) {
    // Balance and correction are added per account: 80 + 10 = 90, -75 + 0 = -75, 20 + 10 = 30, and
    // so on to 59 + 0 for account 7.
    const std::vector<Value> accounts{"80", "10", "-75", "0",  "20", "10", "600",
                                      "0",  "0",  "0",   "-1", "0",  "59", "0"};
    // Fills the rows that must not be read, so that taking one by mistake changes every account.
    const std::vector<Value> huge(14, Value("99999"));
    std::vector<Value> vt3_null(14, Value("0"));
    // Indexes 4 and 5 are balance and correction of account 3. The NULL correction makes the whole
    // sum NULL, so the stored 30 does not count either.
    vt3_null[4] = "30";
    vt3_null[5] = std::nullopt;
    add_tgb(
        kSchema,
        {
            tgb("5001", day(-3), "1", huge),
            tgb("5001", day(-1), "1", accounts),
            tgb("5001", day() + " 00:00:00", "1", huge),    // today: ignored
            tgb("5001", day(-1) + " 12:00:00", "2", huge),  // another kind
            tgb("5002", day(), "1", huge),
            tgb("5003", day(-5), "1", vt3_null),
            tgb("5004", day(-1), "1",
                {"90.5", "0.4", "-75.7", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}),
        });
    struct Case {
        const char* pnr;
        int rc;
        std::array<std::int32_t, 7> sa;
        std::string_view w01;
        std::array<std::string_view, 9> w;  // W02, W09 to W16
    };
    // W01 carries today's date, not the day of the row that was read: the row of 5003 is five days
    // old and still gives today.
    const std::string today = today_text();
    const std::string_view zero = "+     0,00", none = "      0,00";
    // W02 and W09 to W14 show accounts 1 to 7; W15 is account 1 plus 2 and W16 account 2 plus 3.
    // For 5001 that is 90 - 75 = 15 and -75 + 30 = -45 minutes.
    const Case cases[] = {
        {"5001",
         0,
         {90, -75, 30, 600, 0, -1, 59},
         today,
         {"+     1,30", "-     1,15", "+     0,30", "+    10,00", zero, "-     0,01", "+     0,59",
          "+     0,15", "-     0,45"}},
        {"5002", SQL_NO_DATA, {}, "", {none, none, none, none, none, none, none, none, none}},
        // tgbvt3 NULL leaves account 3 at 0; accounts at 0 are signed.
        {"5003", 0, {}, today, {zero, zero, zero, zero, zero, zero, zero, zero, zero}},
        // Stored fractions of a minute are cut as the conversion to an integer cuts them.
        {"5004",
         0,
         {90, -75, 0, 0, 0, 0, 0},
         today,
         {"+     1,30", "-     1,15", zero, zero, zero, zero, zero, "+     0,15", "-     1,15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnr);
        SaldRecord record;
        SaldValues values;
        EXPECT_EQ(read(SQLReadTgb, c.pnr, record, values), c.rc);
        // The fractions are cut towards zero: for 5004, 90.5 + 0.4 = 90.9 gives 90 and -75.7 gives
        // -75.
        EXPECT_EQ(values.sa, c.sa);
        EXPECT_EQ(values.date, c.w01);
        EXPECT_EQ(record[kSaldW01], c.w01);
        EXPECT_EQ(record[kSaldW02], c.w[0]);
        for (std::size_t i = 1; i < c.w.size(); ++i) {
            // Index 0 is W02 and was checked above; from index 1 on the fields follow each other,
            // so i = 1 is W09. The cast relies on the enumerators W09 to W16 being consecutive.
            EXPECT_EQ(record[static_cast<SaldField>(kSaldW09 + i - 1)], c.w[i]) << "W" << 8 + i;
        }
    }
}

TEST_P(SaldReadsTest, TrafficLightOfTheLatestDayBeforeToday) {
    // Only days before today count, so 6001 shows the 2 of yesterday and not the 3 of today.
    add_tag(kSchema, {
                         {"6001", day(-2), "1"},
                         {"6001", day(-1), "2"},
                         {"6001", day(), "3"},
                         {"6003", day(-1), std::nullopt},
                         {"6004", day(-1), "123456"},
                         {"6005", day(-1), "-12"},
                     });
    struct Case {
        const char* pnr;
        int rc;
        std::int32_t value;
        std::string_view akp;
    };
    // No row and a NULL both give -1, in the value and in the text; only the return code tells
    // them apart. A number too wide for the field keeps its value and loses only its text, as
    // 123456 does.
    const Case cases[] = {
        {"6001", 0, 2, "    2"},      {"6002", SQL_NO_DATA, -1, "   -1"}, {"6003", 0, -1, "   -1"},
        {"6004", 0, 123456, "*****"}, {"6005", 0, -12, "  -12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pnr);
        SaldRecord record;
        SaldValues values;
        EXPECT_EQ(read(SQLReadTag, c.pnr, record, values), c.rc);
        EXPECT_EQ(values.traffic_light, c.value);
        EXPECT_EQ(record[kSaldAkp], c.akp);
    }
}

// Run daily this checks that both reads take their year; under a fixed clock on the first
// day of a year (tests/balance/CMakeLists.txt) the holiday read takes the new year while
// the carry-over of the shift free time still takes the old one.
TEST_P(SaldReadsTest, YearOfTodayAndYearOfYesterday) {
    const std::string this_year = year(), last_year = std::to_string(std::stoi(year()) - 1);
    // Both years have rows with different numbers, so a read of the wrong year gives a wrong value
    // and not just no data.
    add_urv(kSchema, {{"7001", this_year, "1", "2", "0"}, {"7001", last_year, "5", "6", "0"}});
    add_sfv(kSchema, {{"7001", this_year, "3"}, {"7001", last_year, "7"}});
    add_sfz(kSchema, {{"7001", day(-1), "4", "0", "0", "0", "0"}});
    // Both reads share one record and one set of values, and uvj is checked after the second,
    // which therefore must not reset what the first has read.
    SaldRecord record;
    SaldValues values;
    EXPECT_EQ(read(SQLReadUrv, "7001", record, values), 0);
    EXPECT_EQ(read(SQLReadSfz, "7001", record, values), 0);
    EXPECT_EQ(values.uvj, 1);
    EXPECT_EQ(values.san, 4);
    // On the first day of a year yesterday lies in the old year, whose carry-over is 7; on other
    // days both years are the same and it is 3.
    EXPECT_EQ(values.svj, year(-1) == this_year ? 3 : 7);
}

TEST_P(SaldReadsTest, FailuresChangeNothingAndReleaseTheirStatements) {
    // Every read would find a row here, so the zeros expected below come from the failure and not
    // from missing data.
    add_urv(kSchema, {{"8001", year(), "5", "30", "0"}});
    add_sfz(kSchema, {{"8001", day(-1), "1", "1", "1", "1", "1"}});
    add_sfv(kSchema, {{"8001", year(-1), "2"}});
    struct Case {
        test::Op op;
        int nth;
        DbStatus (*read_fn)(Context&, std::string_view, std::string_view, SaldRecord&, SaldValues&,
                            BlockRow);
        int rc;
        bool san_set;
    };
    // SQLReadSfz runs two statements. A failure in the first leaves the carry-over unread; a
    // failure in the second comes when san is already 1, and that value stays.
    const Case cases[] = {
        {test::Op::AllocStmt, 1, SQLReadUrv, -1, false},
        {test::Op::ExecDirect, 1, SQLReadUrv, -1, false},
        {test::Op::BindParameter, 1, SQLReadUrv, -1, false},
        {test::Op::Fetch, 1, SQLReadUrv, -1, false},
        {test::Op::Fetch, 1, SQLReadUrv, SQL_STILL_EXECUTING, false},
        {test::Op::Fetch, 1, SQLReadSfz, -1, false},  // the first statement ends the read
        {test::Op::ExecDirect, 2, SQLReadSfz, -1, true},
        {test::Op::Fetch, 2, SQLReadSfz, -1, true},
    };
    for (const Case& c : cases) {
        // Must come before fail: it clears the previous case's fault, so that only this one is
        // active during the read.
        odbc.reset();
        odbc.fail(c.op, c.nth, static_cast<SQLRETURN>(c.rc));
        SaldRecord record;
        SaldValues values;
        // The driver's code is passed on as it is, SQL_STILL_EXECUTING as well as -1.
        EXPECT_EQ(read(c.read_fn, "8001", record, values), c.rc);
        EXPECT_EQ(values.uvj, 0);
        EXPECT_EQ(values.svj, 0);
        EXPECT_EQ(values.san, c.san_set ? 1 : 0);
        // No field may hold a half-finished text after a failure.
        EXPECT_EQ(record.fields, SaldRecord().fields);
    }
    // Clears the last fault, so that the clean-up after the test works with an undisturbed driver.
    odbc.reset();
}

// The tests above are TEST_P patterns; they run only through this instantiation, once per backend.
ZEKLOR_ON_EVERY_BACKEND(SaldReadsTest);

}  // namespace
}  // namespace zeklor
