#include "files/idn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "db/block_lookup.h"
#include "files/idn_bkl_clock.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using namespace std::chrono_literals;
using test::ColumnType;
using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;
using test::TableColumn;
using test::Value;
using test::without_stamps;

// These column lists serve both create_table and insert, and rows give their values by position,
// so a column added or moved here must be matched in add_badge and in the row written out in
// RecordCarriesEveryFieldInItsColumns.
const std::vector<TableColumn> kBadgeColumns{{"ASWNUM"},
                                             {"ASWGVO", ColumnType::DateTime},
                                             {"ASWGBI", ColumnType::DateTime},
                                             {"ASWPNR"},
                                             {"ASWBKL"},
                                             {"ASWPIN"},
                                             {"ASWGRP"},
                                             {"ASWLIZ"},
                                             {"ASWMND"},
                                             {"ASWATP"},
                                             {"ASWAAN"},
                                             {"ASWSTA", ColumnType::Integer},
                                             {"ASWDAT", ColumnType::DateTime},
                                             {"ASWERF"}};
const std::vector<TableColumn> kSiteColumns{{"AWVNUM"}, {"AWVSTO"}, {"AWVCOD"}};
const std::vector<TableColumn> kEmployeeColumns{
    {"PNRNUM"}, {"PNRNAM"}, {"PNRSPR"}, {"PNRMTA"}, {"PNRSAL"}};
const std::vector<TableColumn> kPersonnelColumns{{"PstPnrNum"}, {"PstZuoKst"}, {"PstBsvKal"}};
const std::vector<TableColumn> kBsvColumns{{"BsvPnr"},
                                           {"BsvMap", ColumnType::Integer},
                                           {"BsvGvo", ColumnType::DateTime},
                                           {"BsvGbi", ColumnType::DateTime}};

// A badge with the values of the other columns fixed; its holder is personnel number pnr.
struct Badge {
    std::string number;
    Value from;
    Value until;
    std::string pnr;
    std::string tenant = "00001";
};

// badge_line holds the same moment as the literal 20240305070809, so the two must change together.
constexpr const char* kChanged = "2024-03-05 07:08:09";

// The record of a badge inserted by add_badge, the holder's employee row as add_employee
// writes it.
std::string badge_line(const Badge& b, std::string_view name, std::string_view bsv_map = "0",
                       std::string_view cost_centre = "", std::string_view calendar = "") {
    std::string from = b.from ? test::yyyymmdd(*b.from) : "";
    std::string until = b.until ? test::yyyymmdd(*b.until) : "";
    std::string line;
    // The literals repeat what add_badge and add_employee insert: 10115 and 01 come from the site
    // row, 03, 1234, 02 and 00001 from the badge row, D, 1 and 05 from the employee row. A value
    // changed there must be changed here too.
    format_record(
        kIdsLayout,
        {b.number, "10115", from,        until,   b.pnr, name, "D",  "03", "1234", "01",
         "02",     "00001", b.tenant,    "1",     "",    "1",  "05", "",   "0",    "20240305070809",
         "ADMIN",  bsv_map, cost_centre, calendar},
        line);
    return line;
}

std::vector<std::string> lines_of(const std::string& text, std::string_view end_of_line = "\r\n") {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(end_of_line, start);
        end = end == std::string::npos ? text.size() : end + end_of_line.size();
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The lines sorted: the badge query names no order, so a server may hand the badges in
// another order when it plans the query anew.
std::vector<std::string> sorted_lines(const std::string& text, std::string_view end_of_line) {
    std::vector<std::string> lines = lines_of(text, end_of_line);
    std::ranges::sort(lines);
    return lines;
}

// The badge query names no order: records are compared as sorted lists.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class IdnTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Read after the base set-up, which provides the session, and before odbc.reset() below,
        // so that the clock's own query does not shift the statement counts.
        clock.emplace(ctx.db);
        suite->create_tenant_table({tenant_row("00001", "MANDANT1")});
        suite->create_table("QVSYSTEM", "QVS301ASW", kBadgeColumns);
        suite->create_table("QVSYSTEM", "QVS113AWV", kSiteColumns);
        create_tenant_tables("MANDANT1");
        ctx.state.target_path = (dir / "idn.imp").string();
        ctx.state.base_version = 5.9;
        odbc.reset();  // count the calls of the export only
    }

    static Row tenant_row(const char* number, const char* schema) {
        return {"00001", number, "Mandant", "0", std::nullopt, "admin", "0", schema, "10115"};
    }
    void create_tenant_tables(const std::string& schema) {
        suite->create_table(schema, "qvs300pnr", kEmployeeColumns);
        suite->create_table(schema, "PERSONALSTAMM", kPersonnelColumns);
        suite->create_table(schema, "Qvs310Bsv", kBsvColumns);
    }
    // The badge tables and those of MANDANT1 afresh, their numbers (BsvMap, ASWSTA) declared
    // as the server's tables have them or as text.
    void create_tables(bool numbers_as_text) {
        const auto declared = [&](std::vector<TableColumn> columns) {
            for (TableColumn& c : columns) {
                if (numbers_as_text && c.type == ColumnType::Integer) c.type = ColumnType::Text;
            }
            return columns;
        };
        suite->create_table("QVSYSTEM", "QVS301ASW", declared(kBadgeColumns));
        suite->create_table("QVSYSTEM", "QVS113AWV", kSiteColumns);
        suite->create_table("MANDANT1", "qvs300pnr", kEmployeeColumns);
        suite->create_table("MANDANT1", "PERSONALSTAMM", kPersonnelColumns);
        suite->create_table("MANDANT1", "Qvs310Bsv", declared(kBsvColumns));
    }
    void add_badge(const Badge& b, Value changed = kChanged) {
        suite->insert("QVSYSTEM", "QVS301ASW", kBadgeColumns,
                      {{b.number, b.from, b.until, b.pnr, "03", "1234", "02", "00001", b.tenant,
                        "1", "", "0", changed, "ADMIN"}});
        suite->insert("QVSYSTEM", "QVS113AWV", kSiteColumns, {{b.number, "10115", "01"}});
    }
    void add_employee(const std::string& pnr, const std::string& name,
                      const std::string& schema = "MANDANT1") {
        suite->insert(schema, "qvs300pnr", kEmployeeColumns, {{pnr, name, "D", "1", "05"}});
    }
    void add_personnel(const std::string& pnr, Value cost_centre, Value calendar) {
        suite->insert("MANDANT1", "PERSONALSTAMM", kPersonnelColumns,
                      {{pnr, cost_centre, calendar}});
    }
    void add_bsv(const std::string& pnr, Value map, Value from, Value until) {
        suite->insert("MANDANT1", "Qvs310Bsv", kBsvColumns, {{pnr, map, from, until}});
    }
    // A badge valid for a month already, without end, of holder `pnr` (an employee).
    Badge valid_badge(const std::string& number, const std::string& pnr) {
        return Badge{number, clock->at(-24h * 30), std::nullopt, pnr};
    }

    // Prepares a selective call for tenant 00001 (kTenantOne) writing into the test directory.
    void select_tenant_one() { ctx.state.target_path = dir.path().string(); }
    const TenantRow kTenantOne{"00001", "00001", "MANDANT1", {}};
    std::string update_path() const { return dir.path().string() + "//idstamm_upd.imp"; }
    // What the update writer composed for the job so far (under the temporary name until the
    // job has ended).
    std::string composed() const { return read_file(temporary_path(update_path())); }

    std::string file() const { return read_file(ctx.state.target_path); }

    std::optional<test::DbClock> clock;
};

TEST_P(IdnTest, WritesTheBadgesValidNowMeasuredAgainstTheDatabaseClock) {
    struct Case {
        const char* number;
        Value from;
        Value until;
        const char* tenant;
        bool written;
    };
    // An end counts for one further day: 23 hours past, the record is still written, 25 hours past
    // it is not. That lets an end stored as a date alone, meaning midnight, cover its whole day,
    // as in DAYALONE. The 23 and 25 hours leave an hour on either side of the limit, so the time
    // the test itself takes does not tip them. A NULL start does not count as already begun.
    const Case cases[] = {
        {"OPEN", clock->at(-24h * 30), std::nullopt, "00001", true},
        {"NEXTWEEK", clock->at(-24h * 30), clock->at(24h * 7), "00001", true},
        {"DAYALONE", clock->day(-400), clock->day(0), "00001", true},
        {"ENDED23H", clock->at(-24h * 30), clock->at(-23h), "00001", true},
        {"ENDED25H", clock->at(-24h * 30), clock->at(-25h), "00001", false},
        {"STARTS1H", clock->at(1h), std::nullopt, "00001", false},
        {"NOSTART", std::nullopt, clock->at(24h * 7), "00001", false},
        {"OTHERTENANT", clock->at(-24h * 30), std::nullopt, "00002", false},
    };
    std::vector<std::string> expected;
    int pnr = 0;
    // The badge of OTHERTENANT also gets an employee in MANDANT1, so its tenant number is what
    // keeps it out: the tenant table holds just 00001.
    for (const Case& c : cases) {
        Badge b{c.number, c.from, c.until, "P" + std::to_string(++pnr), c.tenant};
        add_employee(b.pnr, "Holder " + b.pnr);
        add_badge(b);
        if (c.written) expected.push_back(badge_line(b, "Holder " + b.pnr));
    }
    // A badge whose holder is no employee of the tenant has no record either.
    add_badge(Badge{"NOHOLDER", clock->at(-24h * 30), std::nullopt, "P99"});

    ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
    EXPECT_EQ(sorted(lines_of(file())), sorted(expected));
    for (const std::string& line : lines_of(file())) {
        // Columns 66 to 73 hold the end date, blank for a badge without end. The position is a
        // literal because badge_line would follow a shifted layout and hide the shift.
        if (line.starts_with("OPEN ")) {
            EXPECT_EQ(line.substr(66, 8), std::string(8, ' '));
        }
    }
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Schema:MANDANT1 Lizenz:00001 Mandant:00001"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(left_open(), 0u);
}

// Uses values that mostly differ from the fixed ones of add_badge, so a field taken from the wrong
// column shows. Overlong values are cut, the name from 60 to 50 characters and the sevens from 40
// to 32, and trailing blanks and tabs are trimmed from cost centre and calendar.
TEST_P(IdnTest, RecordCarriesEveryFieldInItsColumns) {
    std::string long_name(60, 'N');
    std::string long_pin(40, '7');
    suite->insert(
        "QVSYSTEM", "QVS301ASW", kBadgeColumns,
        {{"4711000123", "2023-01-02 08:00:00", "2099-12-31", "000042", "07", long_pin, "03",
          "00001", "00001", "2", "Besucherausweis", "5", "2024-11-12 13:14:15", "pforte"}});
    suite->insert("QVSYSTEM", "QVS113AWV", kSiteColumns, {{"4711000123", "42381", "02"}});
    suite->insert("MANDANT1", "qvs300pnr", kEmployeeColumns,
                  {{"000042", long_name, "E", "2", "0000012345"}});
    add_personnel("000042", "KST0815  ", "12\t");
    add_bsv("000042", "7", clock->at(-24h * 10), std::nullopt);
    ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();

    std::string expected;
    format_record(kIdsLayout,
                  {"4711000123",
                   "42381",
                   "20230102",
                   "20991231",
                   "000042",
                   std::string(50, 'N'),
                   "E",
                   "07",
                   std::string(32, '7'),
                   "02",
                   "03",
                   "00001",
                   "00001",
                   "2",
                   "Besucherausweis",
                   "2",
                   "0000012345",
                   "",
                   "5",
                   "20241112131415",
                   "pforte",
                   "7",
                   "KST0815",
                   "12"},
                  expected);
    ASSERT_EQ(file(), expected);
    // The expected record came from the layout, so these literals check the layout itself: 369
    // characters are 366 columns, the closing x at index 366 and CR LF, and columns 258 to 262
    // stay blank.
    EXPECT_EQ(expected.size(), 369u);
    EXPECT_EQ(expected.substr(258, 5), "     ");
    EXPECT_EQ(expected[366], 'x');
}

TEST_P(IdnTest, BsvMapIsTheNewestCurrentValueOrZero) {
    struct Bsv {
        Value map;
        Value from;
        Value until;
    };
    struct Case {
        const char* what;
        std::vector<Bsv> rows;
        const char* field;
    };
    const Case cases[] = {
        {"current", {{"4", clock->at(-24h * 10), std::nullopt}}, "4"},
        {"NULL", {{std::nullopt, clock->at(-24h * 10), std::nullopt}}, "0"},
        {"none", {}, "0"},
        {"ended two days ago", {{"4", clock->at(-24h * 10), clock->at(-48h)}}, "0"},
        {"ended twelve hours ago", {{"4", clock->at(-24h * 10), clock->at(-12h)}}, "4"},
        {"starts in an hour", {{"4", clock->at(1h), std::nullopt}}, "0"},
        {"two current, older first",
         {{"1", clock->at(-24h * 100), std::nullopt}, {"2", clock->at(-24h * 5), std::nullopt}},
         "2"},
        {"two current, newer first",
         {{"3", clock->at(-24h * 5), std::nullopt}, {"1", clock->at(-24h * 100), std::nullopt}},
         "3"},
    };
    // The same file from the block lookups and from each badge's own, whether BsvMap is
    // declared as a number or as text.
    for (bool as_text : {false, true}) {
        SCOPED_TRACE(as_text ? "numbers as text" : "numbers as numbers");
        create_tables(as_text);
        std::vector<std::string> expected;
        int i = 0;
        for (const Case& c : cases) {
            std::string n = std::to_string(++i);
            Badge b = valid_badge("B" + n, "P" + n);
            add_employee(b.pnr, c.what);
            add_badge(b);
            for (const Bsv& row : c.rows) add_bsv(b.pnr, row.map, row.from, row.until);
            expected.push_back(badge_line(b, c.what, c.field));
        }
        ctx.state.base_version = 5.3;
        odbc.reset();
        ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
        EXPECT_EQ(sorted(lines_of(file())), sorted(expected));
        odbc.fail_block_lookups();
        ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
        EXPECT_EQ(sorted(lines_of(file())), sorted(expected));
        odbc.reset();
    }
}

TEST_P(IdnTest, NullChangeTimeGivesFourteenBlanks) {
    Badge b = valid_badge("B1", "P1");
    add_employee("P1", "Holder");
    add_badge(b, std::nullopt);
    ctx.state.base_version = 5.3;
    ASSERT_EQ(Fill_IDSTAMM(ctx), 0);
    std::string line = file();
    ASSERT_EQ(line.size(), 369u);
    // badge_line writes the fixed change time at columns 268 to 281, so the comparison with it
    // stops just before them.
    EXPECT_EQ(line.substr(268, 14), std::string(14, ' '));
    EXPECT_EQ(line.substr(0, 268), badge_line(b, "Holder").substr(0, 268));
}

TEST_P(IdnTest, BaseVersionChoosesThePersonnelLookup) {
    struct Case {
        double version;
        bool full_cost_centre;
        bool full_calendar;
        bool selective_calendar;  // the selective run always fills the cost centre
    };
    const Case cases[] = {
        {0, false, false, false},  {5.3, false, false, false}, {5.4, true, false, false},
        {5.8, true, false, false}, {5.9, true, true, true},    {6.1, true, true, true},
    };
    Badge known = valid_badge("KNOWN", "P1");
    Badge missing = valid_badge("MISSING", "P2");  // not in PERSONALSTAMM
    add_employee("P1", "Known");
    add_employee("P2", "Missing");
    add_badge(known);
    add_badge(missing);
    add_personnel("P1", "KST0815", "12");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ctx.state.base_version = c.version;
        ctx.state.target_path = (dir / "idn.imp").string();
        odbc.reset();
        ASSERT_EQ(Fill_IDSTAMM(ctx), 0);
        EXPECT_EQ(sorted(lines_of(file())),
                  sorted({badge_line(known, "Known", "0", c.full_cost_centre ? "KST0815" : "",
                                     c.full_calendar ? "12" : ""),
                          badge_line(missing, "Missing")}));
        // Tenant cursor, badge cursor, the BsvMap lookup of the block of badges, and the
        // personnel lookup of the block only where the version asks for it.
        EXPECT_EQ(odbc.calls(Op::ExecDirect), c.full_cost_centre ? 4 : 3);

        select_tenant_one();
        ctx.state.first_write[kIdstammUpdate] = true;
        ASSERT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "KNOWN"), 0);
        ASSERT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "MISSING"), 0);
        EXPECT_EQ(composed(),
                  badge_line(known, "Known", "0", "KST0815", c.selective_calendar ? "12" : "") +
                      badge_line(missing, "Missing"));
    }
}

TEST_P(IdnTest, PersonnelValuesAreTrimmedCutOrRefused) {
    struct Case {
        Value cost_centre;
        Value calendar;
        std::string written_cost_centre;
        std::string written_calendar;
        bool refusal_logged;
    };
    // A long cost centre is cut, here from 35 characters to 29, but a calendar of more than three
    // characters is left out altogether and reported. Exactly three, as in 123, still fit.
    const Case cases[] = {
        {"K1 \t", "7  ", "K1", "7", false},
        {std::string(35, 'K'), "123", std::string(29, 'K'), "123", false},
        {"K3", "1234", "K3", "", true},
        {std::nullopt, std::nullopt, "", "", false},
    };
    std::vector<std::string> expected;
    int i = 0;
    for (const Case& c : cases) {
        std::string n = std::to_string(++i);
        Badge b = valid_badge("B" + n, "P" + n);
        add_employee(b.pnr, "Holder");
        add_badge(b);
        add_personnel(b.pnr, c.cost_centre, c.calendar);
        expected.push_back(badge_line(b, "Holder", "0", c.written_cost_centre, c.written_calendar));
    }
    ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
    EXPECT_EQ(sorted(lines_of(file())), sorted(expected));
    EXPECT_TRUE(
        logged("Kalender '1234' der Personalnummer P3 laenger als 3 Zeichen: nicht uebertragen"))
        << log_text();
    // First and last occurrence coincide, so the refusal was logged once, for P3 alone.
    EXPECT_EQ(log_text().find("Kalender '"), log_text().rfind("Kalender '"));
}

TEST_P(IdnTest, EveryTenantIsReadFromItsOwnSchema) {
    suite->create_tenant_table({tenant_row("00001", "MANDANT1"), tenant_row("00002", "MANDANT2"),
                                tenant_row("00003", "MANDANT3")});
    create_tenant_tables("MANDANT2");
    create_tenant_tables("MANDANT3");
    Badge first = valid_badge("B1", "P1");
    Badge second{"B2", clock->at(-24h * 30), std::nullopt, "P1", "00002"};
    Badge expired{"B3", clock->at(-24h * 30), clock->at(-24h * 3), "P1", "00003"};
    add_badge(first);
    add_badge(second);
    add_badge(expired);
    add_employee("P1", "Erster Mandant", "MANDANT1");
    add_employee("P1", "Zweiter Mandant", "MANDANT2");
    add_employee("P1", "Dritter Mandant", "MANDANT3");
    ctx.state.base_version = 5.3;
    ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
    EXPECT_EQ(file(), badge_line(first, "Erster Mandant") + badge_line(second, "Zweiter Mandant"));
    EXPECT_TRUE(logged("Schema:MANDANT3 Lizenz:00001 Mandant:00003"));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

// With two badges, fetch calls 4 and 5 belong to the first badge's lookups and 6 and 7 to the
// second's, so Fetch 7 strikes after one badge has been looked up completely. A failed fetch in a
// personnel lookup is reported as 4711, while a failed allocation or execution there gives -1. The
// closing line is absent just when the tenant cursor cannot be opened.
TEST_P(IdnTest, FullRunFailuresGiveTheirMessagesAndCodes) {
    struct Case {
        double version;
        Op op;
        int nth;
        SQLRETURN rc;
        std::string message;
        bool closing;  // "Import ... fehlgeschlagen." follows
    };
    // With the block lookups failing, so that each badge's own lookups answer, as they do
    // for whatever a block cannot answer. Statements in order: tenant cursor, badge cursor,
    // the two block lookups, then per badge its BsvMap lookup and its personnel lookup (each
    // allocated once, then executed again). Fetch calls: 1 the tenants, 2 the badges, 3
    // their end, then the badges' lookups in turn; rows fetched: 1 the tenant, 2 and 3 the
    // badges.
    const Case cases[] = {
        {5.9, Op::AllocStmt, 1, SQL_ERROR, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: -1", false},
        {5.9, Op::Fetch, 1, SQL_ERROR, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: -1", true},
        {5.9, Op::AllocStmt, 2, SQL_ERROR, "Fehler in Fkt. SQLOpenIDS(). RC: -1", true},
        {5.9, Op::ExecDirect, 2, SQL_ERROR, "Fehler in Fkt. SQLOpenIDS(). RC: -1", true},
        {5.9, Op::Fetch, 2, SQL_ERROR, "Fehler in Fkt. SQLFetchIDS(). RC: -1", true},
        {5.9, Op::AllocStmt, 5, SQL_ERROR, "Fehler in Fkt. SQLFetchIDS(). RC: -1", true},
        {5.9, Op::ExecDirect, 5, SQL_ERROR, "Fehler in Fkt. SQLFetchIDS(). RC: -1", true},
        {5.9, Op::Fetch, 4, SQL_INVALID_HANDLE, "Fehler in Fkt. SQLFetchIDS(). RC: -2", true},
        {5.9, Op::AllocStmt, 6, SQL_ERROR, "Fehler in Fkt. SQLReadKstKal(). RC: -1", true},
        {5.9, Op::Fetch, 5, SQL_ERROR, "Fehler in Fkt. SQLReadKstKal(). RC: 4711", true},
        {5.4, Op::ExecDirect, 6, SQL_ERROR, "Fehler in Fkt. SQLReadKst(). RC: -1", true},
        {5.4, Op::Fetch, 5, SQL_ERROR, "Fehler in Fkt. SQLReadKst(). RC: 4711", true},
        {5.9, Op::FetchRow, 3, SQL_ERROR, "Fehler in Fkt. SQLFetchIDS(). RC: -1", true},
        {5.9, Op::Fetch, 7, SQL_ERROR, "Fehler in Fkt. SQLReadKstKal(). RC: 4711", true},
        {5.9, Op::Fetch, 3, SQL_ERROR, "Fehler in Fkt. SQLFetchIDS(). RC: -1", true},
    };
    for (int i = 1; i <= 2; ++i) {
        std::string n = std::to_string(i);
        add_badge(valid_badge("B" + n, "P" + n));
        add_employee("P" + n, "Holder");
        add_personnel("P" + n, "KST", "1");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // reset() lifts the failures set for the previous case and restarts the call counts, so it
        // must come before fail(), whose nth counts from the start of this run. The log is removed
        // below so that messages of earlier cases cannot satisfy logged().
        odbc.reset();
        odbc.fail_block_lookups();
        odbc.fail(c.op, c.nth, c.rc);
        ctx.state.base_version = c.version;
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(Fill_IDSTAMM(ctx), 2);
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        EXPECT_FALSE(logged("Import " + ctx.state.target_path + " fertig."));
        // A failed run leaves neither the target nor its temporary file, even if badges had
        // already been read.
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(left_open(), 0u);
    }
}

// The lookups answered for blocks of badges give every record, and every text of the log,
// exactly as each badge's own lookups give them (the block lookups made to fail), across
// more than two blocks: holders without rows, with two, with NULL, with a key stored with
// trailing blanks or in another case, with values too long for their fields, and two badges
// of one holder on either side of a block's end.
// A selective job's look-ahead gives each badge's update exactly what the badge's own reads
// give, records and log: a plain badge, one with two rows (left to its own read), a holder
// with a calendar too long (logged in the badge's place), one without personnel row or
// BsvMap, a badge of another tenant, one that is no longer valid, and an unknown number;
// also when the block statements fail.
TEST_P(IdnTest, SelectiveLookAheadAnswersAsEachBadgesOwnReads) {
    add_employee("P1", "Plain");
    add_personnel("P1", "KST-1", "1");
    add_bsv("P1", "5", clock->at(-24h * 10), std::nullopt);
    add_badge(valid_badge("B1", "P1"));
    add_employee("P2", "Two rows");
    add_badge(valid_badge("B2", "P2"));
    suite->insert("QVSYSTEM", "QVS113AWV", kSiteColumns, {{"B2", "20000", "01"}});
    add_employee("P3", "Long calendar");
    add_personnel("P3", "KST-3", "1234");
    add_badge(valid_badge("B3", "P3"));
    add_employee("P4", "Nothing more");
    add_badge(valid_badge("B4", "P4"));
    add_badge(Badge{"B5", clock->at(-24h * 30), std::nullopt, "P1", "00002"});
    add_badge(Badge{"B6", clock->at(-24h * 30), clock->at(-24h * 3), "P1"});
    const std::vector<std::string> badges{"B3", "B1", "B2", "B4", "B5", "B6", "B7", "B1"};
    select_tenant_one();

    std::string files[3], logs[3];
    int executions[3] = {0, 0, 0};
    for (int way = 0; way < 3; ++way) {  // own reads, look-ahead, look-ahead failing
        SCOPED_TRACE(way);
        odbc.reset();
        if (way == 2) odbc.fail_block_lookups();
        ctx.state.first_write[kIdstammUpdate] = true;
        ctx.state.job_reads.clear();
        ctx.state.job_reads.active = way > 0;
        std::filesystem::remove(dir / "zeklor.log");
        read_badge_block(ctx, kTenantOne, badges);
        for (const std::string& badge : badges)
            ASSERT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, badge), 0);
        files[way] = composed();
        logs[way] = without_stamps(log_text());
        executions[way] = odbc.calls(Op::ExecDirect);
        EXPECT_EQ(left_open(), 0u);
    }
    ctx.state.job_reads.clear();
    EXPECT_EQ(lines_of(files[0]).size(), 6u);  // B2 twice, B1 twice, B3, B4
    for (int way : {1, 2}) {
        EXPECT_EQ(files[way], files[0]) << way;
        EXPECT_EQ(logs[way], logs[0]) << way;
    }
    EXPECT_TRUE(
        logged("Kalender '1234' der Personalnummer P3 laenger als 3 Zeichen: nicht "
               "uebertragen"));
    // Three block statements answer all but B2 and B3, which make their own reads (the badge
    // query, and per row its two lookups), and B1's second row, whose answer the first took.
    EXPECT_LT(executions[1], executions[0]);
    EXPECT_LE(executions[1], 3 + (1 + 2 * 2) + (1 + 2) + (1 + 2));
}

TEST_P(IdnTest, BlockLookupsAnswerAsEachBadgesOwnLookups) {
    struct Holder {
        const char* what;
        std::vector<Row> personnel;  // key, cost centre, calendar
        std::vector<Row> bsv;        // map, from, until
    };
    const Value month_ago = clock->at(-24h * 30), week_ago = clock->at(-24h * 7);
    const Holder special[] = {
        {"none", {}, {}},
        {"two rows", {{"#", "KST-A", "1"}, {"#", "KST-B", "2"}}, {}},
        {"NULL", {{"#", std::nullopt, std::nullopt}}, {{std::nullopt, month_ago, std::nullopt}}},
        {"blanks", {{"# ", "KST-C ", "3  "}}, {{"5", month_ago, std::nullopt}}},
        {"case", {{"lower", "KST-D", "4"}}, {}},
        {"cut", {{"#", std::string(40, 'K'), "1234"}}, {}},
        {"newest map",
         {{"#", "KST-E", "5"}},
         {{"1", month_ago, std::nullopt}, {"2", week_ago, std::nullopt}}},
    };
    int badge = 0;
    const auto add = [&](const std::string& pnr, const Holder& h) {
        char number[8];
        std::snprintf(number, sizeof number, "B%03d", badge++);
        add_badge(valid_badge(number, pnr));
        if (h.what == nullptr) return;
        add_employee(pnr, h.what);
        for (const Row& r : h.personnel) {
            const std::string key = *r[0] == "lower" ? "p" + pnr.substr(1)
                                    : *r[0] == "# "  ? pnr + "  "
                                                     : pnr;
            add_personnel(key, r[1], r[2]);
        }
        for (const Row& r : h.bsv) add_bsv(pnr, r[0], r[1], r[2]);
    };
    // Blocks of five: three of them, the last one short, and a holder's two badges on
    // either side of the second one's end.
    ctx.set_block_keys(5);
    const int kBadges = 13;
    test::SuiteDb::Transaction many_rows(*suite);  // one commit for them all
    int n = 0;
    for (const Holder& h : special) add("P" + std::to_string(++n), h);
    // Two badges each for the rest, the pairs straddling the ends of the blocks.
    const Holder plain{"plain", {{"#", "KST-P", "9"}}, {{"3", month_ago, std::nullopt}}};
    for (int holder = 0; badge < kBadges; ++holder) {
        const std::string pnr = "Q" + std::to_string(holder);
        add(pnr, holder == 0 ? plain : Holder{"plain", {{"#", "KST-" + pnr, "7"}}, {}});
        if (badge < kBadges) add(pnr, Holder{});
    }
    many_rows.commit();

    for (double version : {5.9, 5.4, 5.3}) {
        SCOPED_TRACE(version);
        ctx.state.base_version = version;
        odbc.reset();
        std::filesystem::remove(dir / "zeklor.log");
        ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
        const std::string blocked = file();
        const auto blocked_records = sorted_lines(blocked, "\r\n");
        const auto blocked_log = sorted_lines(without_stamps(log_text()), "\n");
        // Three blocks of badges, each with its BsvMap and personnel lookup, and only the
        // holders a block cannot answer (two rows, a cut value) looked up on their own.
        EXPECT_LE(odbc.calls(Op::ExecDirect), 2 + 3 * 2 + 2 * 2);

        odbc.reset();
        odbc.fail_block_lookups();
        std::filesystem::remove(dir / "zeklor.log");
        ASSERT_EQ(Fill_IDSTAMM(ctx), 0) << log_text();
        EXPECT_EQ(blocked_records, sorted_lines(file(), "\r\n"));
        EXPECT_EQ(blocked_log, sorted_lines(without_stamps(log_text()), "\n"));
        EXPECT_EQ(blocked_records.size(), static_cast<std::size_t>(badge));
        if (version == 5.9) {
            EXPECT_NE(blocked.find(std::string(29, 'K')), std::string::npos);
            EXPECT_TRUE(
                logged("Kalender '1234' der Personalnummer P6 laenger als 3 Zeichen: "
                       "nicht uebertragen"));
        }
    }
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(IdnTest, SelectiveCallsReplaceTheLeftoverFileOnceThenAppend) {
    Badge b1 = valid_badge("B1", "P1");
    Badge b2 = valid_badge("B2", "P2");
    Badge expired{"B3", clock->at(-24h * 30), clock->at(-24h * 2), "P3"};
    Badge foreign{"B4", clock->at(-24h * 30), std::nullopt, "P4", "00002"};
    for (const Badge& b : {b1, b2, expired, foreign}) {
        add_badge(b);
        add_employee(b.pnr, "Holder " + b.pnr);
    }
    select_tenant_one();
    test::write_file(update_path(), "left over from an earlier run\r\n");

    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 0);
    EXPECT_FALSE(ctx.state.first_write[kIdstammUpdate]);
    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B2"), 0);
    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 0);
    // Not valid now, of another tenant, unknown: nothing written, and still 0.
    for (const char* badge : {"B3", "B4", "B9"})
        EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, badge), 0);

    EXPECT_EQ(composed(), badge_line(b1, "Holder P1") + badge_line(b2, "Holder P2") +
                              badge_line(b1, "Holder P1"));
    // The earlier run's file stays until the job's files are published.
    EXPECT_EQ(read_file(update_path()), "left over from an earlier run\r\n");
    EXPECT_TRUE(logged("Importdatei: " + update_path() + " fuellen  Ausweisnummer: B2"));
    EXPECT_TRUE(logged("Import " + update_path() + " fertig."));
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(IdnTest, SelectiveFileThatCannotBeOpenedKeepsTheFlagSet) {
    Badge b1 = valid_badge("B1", "P1");
    add_badge(b1);
    add_employee("P1", "Holder");
    select_tenant_one();
    ctx.state.target_path = (dir / "later").string();
    std::string path = ctx.state.target_path + "//idstamm_upd.imp";

    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 1);
    EXPECT_TRUE(logged("Oeffnen der Datei " + path + " fehlgeschlagen"));
    EXPECT_TRUE(ctx.state.first_write[kIdstammUpdate]);
    EXPECT_EQ(odbc.calls(Op::AllocStmt), 0);

    std::filesystem::create_directory(dir / "later");
    test::write_file(path, "left over\r\n");
    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 0);
    EXPECT_EQ(read_file(temporary_path(path)), badge_line(b1, "Holder"));
    EXPECT_EQ(read_file(path), "left over\r\n");
    EXPECT_FALSE(ctx.state.first_write[kIdstammUpdate]);
}

TEST_P(IdnTest, SelectiveFailuresGiveTheirMessagesAndCodes) {
    struct Case {
        Op op;
        int nth;
        std::string message;
        bool closing;
    };
    // One badge is looked up on its own, without a block. Statements: badge cursor, BsvMap
    // lookup, personnel lookup; fetch calls: 1 the badge, 2 its end, 3 the BsvMap lookup, 4
    // the personnel lookup.
    const Case cases[] = {
        {Op::AllocStmt, 1, "Fehler in Fkt. SQLOpenIDS_Sel(). RC: -1", false},
        {Op::Fetch, 1, "Fehler in Fkt. SQLFetchIDS_Sel(). RC: -1", true},
        {Op::ExecDirect, 2, "Fehler in Fkt. SQLFetchIDS_Sel(). RC: -1", true},
        {Op::AllocStmt, 3, "Fehler in Fkt. SQLReadKst(Kal)(). RC: -1", true},
        {Op::Fetch, 4, "Fehler in Fkt. SQLReadKst(Kal)(). RC: 4711", true},
    };
    add_badge(valid_badge("B1", "P1"));
    add_employee("P1", "Holder");
    add_personnel("P1", "KST", "1");
    select_tenant_one();
    for (double version : {5.3, 5.9}) {
        ctx.state.base_version = version;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message + " at " + std::to_string(version));
            odbc.reset();
            odbc.fail(c.op, c.nth);
            ctx.state.first_write[kIdstammUpdate] = true;
            std::filesystem::remove(dir / "zeklor.log");
            EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 2);
            EXPECT_TRUE(logged(c.message)) << log_text();
            EXPECT_EQ(logged("Import " + update_path() + " fehlgeschlagen."), c.closing);
            EXPECT_EQ(composed(), "");
            EXPECT_FALSE(ctx.out.is_open());
            EXPECT_EQ(left_open(), 0u);
        }
    }
}

// A base version that could not be read: neither badge file is touched, the export fails as
// on a failed query and queries nothing, and the update file's first write is still to come.
TEST_P(IdnTest, NoBadgeFileFromABaseVersionThatCouldNotBeRead) {
    add_badge(valid_badge("B1", "P1"));
    add_employee("P1", "Holder");
    ctx.state.base_version_missing = true;
    test::write_file(ctx.state.target_path, "earlier file\r\n");
    EXPECT_EQ(Fill_IDSTAMM(ctx), 2);
    EXPECT_TRUE(
        logged("Basisversion nicht gelesen: Datei " + ctx.state.target_path + " nicht geschrieben"))
        << log_text();
    EXPECT_EQ(file(), "earlier file\r\n");

    select_tenant_one();
    test::write_file(update_path(), "earlier update\r\n");
    EXPECT_EQ(Fill_IDSTAMM_Upd(ctx, kTenantOne, "B1"), 2);
    EXPECT_TRUE(logged("Basisversion nicht gelesen: Datei idstamm_upd.imp nicht geschrieben"));
    EXPECT_EQ(read_file(update_path()), "earlier update\r\n");
    EXPECT_TRUE(ctx.state.first_write[kIdstammUpdate]);
    EXPECT_EQ(odbc.calls(Op::AllocStmt), 0);
    EXPECT_FALSE(ctx.out.is_open());
}

// The TEST_P bodies above run only through an instantiation such as this one; the TESTs below use
// no database and stand outside it.
ZEKLOR_ON_EVERY_BACKEND(IdnTest);

// The 369 characters of a line are 366 columns, an x and CR LF. A field added to the layout needs
// its width and a new kIdsFieldCount together, and it moves the literal positions used in the
// tests above.
TEST(IdnLayoutTest, RecordIsThreeHundredSixtySixColumnsAndX) {
    EXPECT_EQ(kIdsLayout.widths.size(), static_cast<std::size_t>(kIdsFieldCount));
    EXPECT_EQ(kIdsLayout.line_length(), 369u);
}

TEST(IdnLookupChoiceTest, VersionsCompareAsDecimalNumbers) {
    struct Case {
        double version;
        PersonnelLookup full;
        PersonnelLookup selective;
    };
    // The thresholds are 5.4 and 5.9, and 5.39 and 5.89 just below them keep the lesser lookup. A
    // value that misses 5.9 merely by binary rounding must still count as 5.9, so the comparison
    // needs a tolerance, but one too small to admit 5.89. Compared as text, 12.0 would sort before
    // 5.9; as a number it lies above.
    const Case cases[] = {
        {0, PersonnelLookup::None, PersonnelLookup::Kst},
        {5.39, PersonnelLookup::None, PersonnelLookup::Kst},
        {5.4, PersonnelLookup::Kst, PersonnelLookup::Kst},
        {5.89, PersonnelLookup::Kst, PersonnelLookup::Kst},
        // Computed in binary, 0.59 * 10 lies just below the double 5.9.
        {0.59 * 10, PersonnelLookup::KstKal, PersonnelLookup::KstKal},
        {5.9, PersonnelLookup::KstKal, PersonnelLookup::KstKal},
        {12.0, PersonnelLookup::KstKal, PersonnelLookup::KstKal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(full_run_lookup(c.version), c.full) << c.version;
        EXPECT_EQ(selective_run_lookup(c.version), c.selective) << c.version;
    }
}

}  // namespace
}  // namespace zeklor
