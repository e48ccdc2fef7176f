#include "balance/sald.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "balance/balance_db.h"
#include "balance/sald_record.h"
#include "db/block_lookup.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::Declared;
using test::Op;
using test::Value;
using test::without_stamps;

class SaldTest : public test::BalanceDbTest {
  protected:
    void SetUp() override {
        BalanceDbTest::SetUp();
        ctx.state.target_path = workspace.out("sld.imp").string();
        create_badge_tables();
    }

    // Tenants 00001 in MANDANT1 and 00002 in MANDANT2, with their tables.
    void two_tenants(std::string_view first_site = "10115",
                     std::string_view second_site = "80331") {
        // The third value is the site of the tenant, which decides whether the bonus data is
        // loaded. It is separate from the sites of the badges, which go into the records.
        create_tenants({{"00001", "MANDANT1", std::string(first_site)},
                        {"00002", "MANDANT2", std::string(second_site)}});
        create_schema_tables("MANDANT1");
        create_schema_tables("MANDANT2");
    }
    void badge(std::string_view schema, std::string_view tenant, std::string number,
               std::string pnr, std::string_view site = "10115") {
        add_badge(schema, {std::move(number), std::move(pnr), std::string(tenant),
                           std::string(site), day(-10), std::nullopt});
    }

    std::string file() const { return test::read_file(ctx.state.target_path); }
    // The records of the file, sorted: the badge query names no order.
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::string text = file();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find("\r\n", at);
            // A last line without its line end is kept: substr cuts the length down to what is
            // left, and the shortened entry then fails the comparison with the expected records.
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end + 2 - at));
            at = end + 2;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    static std::string line(const SaldRecord& record) {
        const auto& f = record.fields;
        std::string text;
        // The list must name all 31 fields in the order of the layout: the four that identify the
        // record, W01 to W16, F01 to F10 and the traffic light. A field added to the record needs
        // an entry here too.
        format_record(kSaldLayout,
                      {f[0],  f[1],  f[2],  f[3],  f[4],  f[5],  f[6],  f[7],  f[8],  f[9],  f[10],
                       f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19], f[20], f[21],
                       f[22], f[23], f[24], f[25], f[26], f[27], f[28], f[29], f[30]},
                      text);
        return text;
    }
    static SaldRecord defaults(std::string idn, std::string sto, std::string mnd) {
        SaldRecord record;
        record[kSaldIdn] = std::move(idn);
        record[kSaldSto] = std::move(sto);
        // Both tenants are expected with this value, so it is fixed here while the tenant varies.
        record[kSaldLiz] = "00001";
        record[kSaldMnd] = std::move(mnd);
        return record;
    }
    std::size_t count(const std::string& text) const {
        std::string log = log_text();
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    void write_map(const std::string& content) const {
        test::write_file(workspace.workdir() / "SaldoVKT.ini", content);
    }
    void write_bonus(const std::string& content) const {
        std::filesystem::create_directories(workspace.root() / "transfer" / "ZUNB");
        test::write_file(workspace.root() / "transfer" / "ZUNB" / "PraemienZUNB.txt", content);
    }

    test::Workspace workspace;  // the working directory of the run
};

TEST_P(SaldTest, WritesEveryValidBadgeWithItsHoldersBalances) {
    two_tenants();
    badge("MANDANT1", "00001", "B1", "100");
    add_site("B1", "42381");                  // a second site: a second record
    badge("MANDANT1", "00001", "B2", "200");  // no balance rows
    badge("MANDANT1", "00001", "B3", "300");  // accounts at zero
    add_badge("MANDANT1", {"B4", "400", "00001", "10115", day(-10), day(-1)});  // ended
    badge("MANDANT2", "00002", "C1", "100");  // same personnel number, other tenant
    add_urv("MANDANT1", {{"100", year(), "5", "30", std::nullopt}});
    add_utg("MANDANT1", {{"100", day(-1), "2.5", "0", "-1"}});
    // An account takes two values, balance and correction, so holder 100 has 90, -75 and 30
    // minutes in the first three. The row of today with 999 must not be taken, although it is the
    // newest.
    add_tgb("MANDANT1", {{"100", day(-1), "1", "90", "0", "-75", "0", "30", "0", "0", "0", "0", "0",
                          "0", "0", "0", "0"},
                         {"100", day(), "1", "999", "0", "999", "0", "999", "0", "0", "0", "0", "0",
                          "0", "0", "0", "0"},
                         {"300", day(-2), "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                          "0", "0", "0", "0"}});
    add_tag("MANDANT1", {{"100", day(-1), "2"}});

    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();

    SaldRecord b1 = defaults("B1", "10115", "00001");
    b1[kSaldW01] = today_text();
    b1[kSaldW02] = "+     1,30";
    b1[kSaldW03] = "+     5,00";
    b1[kSaldW04] = "+    25,00";
    b1[kSaldW05] = "+     2,50";
    b1[kSaldW07] = "-     1,00";
    b1[kSaldW08] = "+    30,00";
    b1[kSaldW09] = "-     1,15";
    b1[kSaldW10] = "+     0,30";
    for (SaldField f : {kSaldW11, kSaldW12, kSaldW13, kSaldW14}) b1[f] = "+     0,00";
    // W15 adds the accounts 1 and 2, 90 - 75 = 15 minutes, and W16 the accounts 2 and 3, -75 + 30
    // = -45 minutes.
    b1[kSaldW15] = "+     0,15";
    b1[kSaldW16] = "-     0,45";
    b1[kSaldAkp] = "    2";
    SaldRecord b1_site = b1;
    b1_site[kSaldSto] = "42381";
    // B3 has a row with its accounts at zero and so gets the date and signed zeros; B2 without a
    // row keeps the empty date and the unsigned defaults.
    SaldRecord b3 = defaults("B3", "10115", "00001");
    b3[kSaldW01] = today_text();
    for (std::size_t f = kSaldW09; f <= kSaldW16; ++f) b3.fields[f] = "+     0,00";
    b3[kSaldW02] = "+     0,00";
    std::vector<std::string> expected{line(b1), line(b1_site),
                                      line(defaults("B2", "10115", "00001")), line(b3),
                                      line(defaults("C1", "10115", "00002"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records(), expected);
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Flexible Saldenwerte: NO"));
    EXPECT_TRUE(logged("Schema:MANDANT1 Lizenz:00001 Mandant:00001"));
    EXPECT_TRUE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
    EXPECT_FALSE(ctx.out.is_open());
}

TEST_P(SaldTest, MessagesComeInTheOrderOfTheRun) {
    // Without tenants the run still succeeds and its file is empty.
    create_tenants({});
    ASSERT_EQ(Fill_Sald(ctx), 0);
    EXPECT_EQ(file(), "");
    std::string log = log_text();
    std::size_t start = log.find("Importdatei : "), map = log.find("Flexible Saldenwerte: NO"),
                end = log.find("Import " + ctx.state.target_path + " fertig.");
    // A missing text gives npos, the largest value. For start and map the comparisons below would
    // fail on it, but a missing end would pass them, so it needs its own check.
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, map);
    EXPECT_LT(map, end);
}

TEST_P(SaldTest, TenantWithoutBadgesIsPassedOver) {
    two_tenants();
    badge("MANDANT2", "00002", "C1", "100");
    // A badge cursor without rows is no error: the run goes on to the next tenant.
    ASSERT_EQ(Fill_Sald(ctx), 0);
    EXPECT_EQ(records(), std::vector<std::string>{line(defaults("C1", "10115", "00002"))});
}

TEST_P(SaldTest, ReadErrorForTheThirdBadgeEndsTheRun) {
    two_tenants();
    const std::map<std::string, std::string> holders{{"B1", "101"}, {"B2", "102"}, {"B3", "103"}};
    for (const auto& [number, pnr] : holders) badge("MANDANT1", "00001", number, pnr);
    badge("MANDANT2", "00002", "C1", "201");
    // With the tenant's one statement failing, so that the badge cursor and each holder's
    // own reads answer, as they do for whatever that statement cannot answer. Statements:
    // the tenant cursor, the one statement, the badge cursor, then six per badge holder;
    // fetch calls: the tenants, the badges, then six per badge.
    struct Case {
        Op op;
        int nth;
        std::string message;
    };
    const Case cases[] = {
        {Op::ExecDirect, 16, "Fehler Urlaubsvortraege einlesen: Pnr: "},
        {Op::ExecDirect, 17, "Fehler Urlaubstage einlesen: Pnr: "},
        {Op::ExecDirect, 18, "Fehler Schichtfreizeit einlesen: Pnr: "},
        {Op::ExecDirect, 19, "Fehler Schichtfreizeit einlesen: Pnr: "},
        {Op::ExecDirect, 20, "Fehler Saldenwerte einlesen: Pnr: "},
        {Op::ExecDirect, 21, "Fehler Ampelkonto einlesen: Pnr: "},
        {Op::Fetch, 15, "Fehler Urlaubsvortraege einlesen: Pnr: "},
        {Op::Fetch, 20, "Fehler Ampelkonto einlesen: Pnr: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(c.nth));
        odbc.reset();
        odbc.fail_block_lookups();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(Fill_Sald(ctx), 2);
        std::string log = log_text();
        std::size_t at = log.find(c.message);
        ASSERT_NE(at, std::string::npos) << log;
        std::string pnr = log.substr(at + c.message.size(), 3);
        EXPECT_NE(log.find(c.message + pnr + " RC: -1\r\n"), std::string::npos) << log;
        // The two badges read before were written, but a failed export leaves no file.
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
        EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fehlgeschlagen."));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
    odbc.reset();
}

// The tenant's one statement gives every record and every text of the log exactly as the
// badge cursor and each holder's own reads give them (the one statement made to fail):
// holders without rows, with two rows of each read or of one read, with NULL values, with
// keys stored with trailing blanks or in another case, and two badges of one holder.
TEST_P(SaldTest, OneStatementAnswersAsEachHoldersOwnReads) {
    two_tenants();
    const auto balances = [&](const std::string& key, const char* value) {
        add_urv("MANDANT1", {{key, year(), value, "20", "1.5"}});
        add_utg("MANDANT1", {{key, day(-1), value, "2", "3"}});
        add_sfz("MANDANT1", {{key, day(-1), value, "1", "2", "3", "4"}});
        add_sfv("MANDANT1", {{key, year(-1), value}});
        std::vector<test::Value> pairs;
        for (int i = 0; i < 14; ++i) pairs.push_back(i % 2 == 0 ? value : "5");
        test::Row tgb{key, day(-1), "1"};
        tgb.insert(tgb.end(), pairs.begin(), pairs.end());
        add_tgb("MANDANT1", {tgb});
        add_tag("MANDANT1", {{key, day(-1), value}});
    };
    const int kBadges = 9;                         // and P6 after them
    test::SuiteDb::Transaction many_rows(*suite);  // one commit for them all
    int badges = 0;
    const auto add = [&](const std::string& pnr) {
        badge("MANDANT1", "00001", "B" + std::to_string(1000 + badges++), pnr);
    };
    add("P1");  // no rows
    add("P2");  // two rows of each read
    balances("P2", "7");
    balances("P2", "8");
    add("P3");  // NULL values
    add_urv("MANDANT1", {{"P3", year(), std::nullopt, std::nullopt, std::nullopt}});
    add_tag("MANDANT1", {{"P3", day(-1), std::nullopt}});
    add("P4");  // keys with trailing blanks
    balances("P4  ", "4");
    add("P5");  // keys in another case
    balances("p5", "5");
    for (int holder = 0; badges < kBadges; ++holder) {
        const std::string pnr = "Q" + std::to_string(holder);
        add(pnr);
        add(pnr);
        balances(pnr, std::to_string(holder % 50).c_str());
    }
    add("P6");  // two rows of one read only
    balances("P6", "6");
    add_tag("MANDANT1", {{"P6", day(-1), "9"}});
    badge("MANDANT2", "00002", "C1", "P1");
    many_rows.commit();

    odbc.reset();
    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
    // Records sorted: the badge query names no order, and a server may plan it anew.
    const auto blocked = records();
    const std::string blocked_log = without_stamps(log_text());
    // The tenants, the one statement of each, then on their own the six reads of the holder
    // with two rows of each read, and of the holder with two rows of one read: on the
    // server the one read, on the embedded backend, whose statement gives that badge's row
    // twice, all six.
    const int one_read = GetParam().dialect == Dialect::SqlServer ? 1 : 6;
    EXPECT_EQ(odbc.calls(Op::ExecDirect), 1 + 2 + 6 + one_read);

    odbc.reset();
    odbc.fail_block_lookups();
    std::filesystem::remove(dir / "zeklor.log");
    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
    EXPECT_EQ(blocked, records());
    EXPECT_EQ(blocked_log, without_stamps(log_text()));
    EXPECT_EQ(records().size(), static_cast<std::size_t>(badges) + 1);
    EXPECT_EQ(left_open(), 0u);
}

// The file is the same whether the balance tables declare their personnel numbers, years
// and account number as the server's tables do (integers), as text or without a type, and
// the same from the block reads as from each holder's own reads: this year's holiday
// carry-over and yesterday's year's carry-over of the shift free time are found on every
// declaration, the other year's and the other account's rows on none.
TEST_P(SaldTest, EveryDeclarationOfTheBalanceTablesGivesTheSameFile) {
    create_tenants({{"00001", "MANDANT1", "10115"}});
    const std::string last_year = std::to_string(std::stoi(year()) - 1);
    write_map("[Saldenfelder]\nF01=SVJ\nT01=Vortrag");
    std::vector<std::string> first;
    for (Declared declared : test::kEveryDeclaration) {
        SCOPED_TRACE(test::declaration_name(declared));
        create_schema_tables("MANDANT1", declared);
        create_badge_tables();
        badge("MANDANT1", "00001", "B1", "101");
        badge("MANDANT1", "00001", "B2", "102");
        badge("MANDANT1", "00001", "B3", "103");  // no rows
        add_urv("MANDANT1", {{"101", year(), "5", "30", std::nullopt},
                             {"102", last_year == year() ? "1900" : last_year, "7", "7", "7"}});
        add_sfv("MANDANT1", {{"101", year(-1), "3.5"}, {"102", "1900", "9"}});
        test::Row account_one{"101", day(-2), "1", "60"}, account_two{"101", day(-1), "2", "600"};
        for (int i = 0; i < 13; ++i) {
            account_one.push_back("0");
            account_two.push_back("0");
        }
        add_tgb("MANDANT1", {account_one, account_two});

        odbc.reset();
        ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
        const std::vector<std::string> blocked = records();
        odbc.reset();
        odbc.fail_block_lookups();
        ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
        EXPECT_EQ(blocked, records());
        odbc.reset();

        SaldRecord b1 = defaults("B1", "10115", "00001");
        b1[kSaldW01] = today_text();
        b1[kSaldW02] = "+     1,00";
        b1[kSaldW03] = "+     5,00";
        b1[kSaldW04] = "+    25,00";
        b1[kSaldW08] = "+    30,00";
        for (std::size_t f = kSaldW09; f <= kSaldW14; ++f) b1.fields[f] = "+     0,00";
        b1[kSaldW15] = "+     1,00";
        b1[kSaldW16] = "+     0,00";
        b1[kSaldF01] = "Vortrag        3,50 ";
        SaldRecord b2 = defaults("B2", "10115", "00001"), b3 = defaults("B3", "10115", "00001");
        b2[kSaldF01] = b3[kSaldF01] = "Vortrag        0,00 ";
        std::vector<std::string> expected{line(b1), line(b2), line(b3)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(records(), expected);
        if (first.empty()) first = blocked;
        EXPECT_EQ(blocked, first);
    }
}

// Wherever the tenant's one statement fails, at its opening, at a row of its first rows or
// at one after records of the tenant were written out to the file, the file and the log are
// those of a clean run: the tenant's records written so far are taken back, and the badge
// cursor and each holder's own reads write them again.
TEST_P(SaldTest, TheOneStatementFailingAnywhereGivesTheSameFileAndLog) {
    two_tenants();
    const int kBadges = 200;  // more than the file writes out at once
    {
        test::SuiteDb::Transaction many_rows(*suite);
        for (int i = 0; i < kBadges; ++i) {
            const std::string pnr = std::to_string(100 + i % 150);
            badge("MANDANT1", "00001", "B" + std::to_string(1000 + i), pnr);
            if (i < 150) add_urv("MANDANT1", {{pnr, year(), std::to_string(i), "20", "1.5"}});
        }
        badge("MANDANT2", "00002", "C1", "100");
        many_rows.commit();
    }
    odbc.reset();
    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
    const std::vector<std::string> clean = records();
    const std::string clean_log = without_stamps(log_text());
    ASSERT_EQ(clean.size(), static_cast<std::size_t>(kBadges) + 1);

    // Statements: the tenant cursor, then each tenant's one statement; rows of
    // rowsets: the two tenants', then the badges of the first tenant.
    struct Case {
        const char* what;
        Op op;
        int nth;
    };
    const Case cases[] = {
        {"its opening", Op::ExecDirect, 2},
        {"its third row", Op::FetchRow, 2 + 3},
        {"a row after records were written out", Op::FetchRow, 2 + 180},
        {"the second tenant's opening", Op::ExecDirect, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        odbc.reset();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
        EXPECT_EQ(records(), clean);
        EXPECT_EQ(without_stamps(log_text()), clean_log);
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
    odbc.reset();
}

TEST_P(SaldTest, CursorFailuresGiveTheirMessages) {
    two_tenants();
    badge("MANDANT1", "00001", "B1", "101");
    struct Case {
        Op op;
        int nth;
        std::string message;
        bool closing;
    };
    // With the tenant's one statement failing (the second statement), so that the badge
    // cursor answers; fetch calls: the tenants, the badges, the first badge's six reads.
    const Case cases[] = {
        {Op::AllocStmt, 1, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false},
        {Op::Fetch, 1, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true},
        {Op::ExecDirect, 3, "Fehler in Fkt. SQLOpenSald(). RC: -1", true},
        {Op::Fetch, 2, "Fehler SQLFetchSald RC: -1", true},
        {Op::Fetch, 9, "Fehler SQLFetchSald RC: -1", true},  // after the first badge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        odbc.reset();
        odbc.fail_block_lookups();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(Fill_Sald(ctx), 2);
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        EXPECT_FALSE(logged("Schema:MANDANT2 Lizenz:00001 Mandant:00002"));
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
    odbc.reset();
}

TEST_P(SaldTest, FlexibleFieldsAndBonusTextsOfTheBonusSite) {
    two_tenants("42381", "80331");
    badge("MANDANT1", "00001", "B1", "101");
    badge("MANDANT1", "00001", "B2", "102");
    badge("MANDANT2", "00002", "C1", "101");  // in the bonus file, but at another site
    add_tgb("MANDANT1", {{"101", day(-1), "1", "600", "0", "150", "0", "0", "0", "0", "0", "0", "0",
                          "0", "0", "0", "0"}});
    add_utg("MANDANT1", {{"102", day(-1), "0", "0", "2.5"}});
    // F01 adds two accounts, 600 + 150 = 750 minutes, and shows them as 12,30 after its text. URS
    // is no time but a decimal number, so 2.5 becomes 2,50.
    write_map("[Saldenfelder]\nF01=SA1,SA2\nT01=Gleitzeit\nF10=URS\nT10=Resturlaub");
    // The number 0102 does not count as 102, so B2 gets no bonus text and keeps that of the map.
    write_bonus("101 12.5 98\n0102 1 2\n");

    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();

    SaldRecord b1 = defaults("B1", "10115", "00001");
    b1[kSaldW01] = today_text();
    b1[kSaldW02] = "+    10,00";
    b1[kSaldW09] = "+     2,30";
    for (SaldField f : {kSaldW10, kSaldW11, kSaldW12, kSaldW13, kSaldW14}) b1[f] = "+     0,00";
    b1[kSaldW15] = "+    12,30";
    b1[kSaldW16] = "+     2,30";
    b1[kSaldF01] = "Gleitzeit     12,30 ";
    b1[kSaldF10] = "ZG  12,5%  ZK    98%";  // the bonus text replaces the map's
    SaldRecord b2 = defaults("B2", "10115", "00001");
    b2[kSaldW07] = "+     2,50";
    b2[kSaldF01] = "Gleitzeit      0,00 ";
    b2[kSaldF10] = "Resturlaub     2,50 ";  // not in the bonus file
    SaldRecord c1 = defaults("C1", "10115", "00002");
    c1[kSaldF01] = "Gleitzeit      0,00 ";
    c1[kSaldF10] = "Resturlaub     0,00 ";  // the table was released with the first tenant
    std::vector<std::string> expected{line(b1), line(b2), line(c1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records(), expected);
    EXPECT_TRUE(logged("Flexible Saldenwerte: YES"));
    EXPECT_EQ(count("Praemien"), 0u) << log_text();
}

TEST_P(SaldTest, MissingBonusFileIsLoggedForTheBonusSiteOnly) {
    // The site has to match as a whole: 4238 is the beginning of 42381 and still loads nothing, so
    // the messages come once.
    create_tenants({{"00001", "MANDANT1", "10115"},
                    {"00002", "MANDANT2", "42381"},
                    {"00003", "MANDANT3", "4238"}});
    for (const char* schema : {"MANDANT1", "MANDANT2", "MANDANT3"}) create_schema_tables(schema);
    badge("MANDANT2", "00002", "C1", "101");
    // A missing bonus file does not fail the run; the record is written with F10 left blank.
    ASSERT_EQ(Fill_Sald(ctx), 0) << log_text();
    EXPECT_EQ(records(), std::vector<std::string>{line(defaults("C1", "10115", "00002"))});
    EXPECT_EQ(count(" Oeffnen der Praemiensystemdatei ist fehlgeschlagen\r\n"), 1u) << log_text();
    EXPECT_EQ(count(" Praemiensystemdaten konnte nicht ermittelt werden.\r\n"), 1u);
    std::string log = log_text();
    EXPECT_LT(log.find("Schema:MANDANT2"), log.find("Oeffnen der Praemiensystemdatei"));
    EXPECT_LT(log.find("Oeffnen der Praemiensystemdatei"), log.find("Praemiensystemdaten"));
}

ZEKLOR_ON_EVERY_BACKEND(SaldTest);

}  // namespace
}  // namespace zeklor
