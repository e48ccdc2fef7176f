/*
 * Gives the balance tests their tables, rows and dates. SetUp asks the database for its current
 * date and keeps it in today_, from which day, year and today_text derive the dates a test uses. A
 * test then creates the shared badge tables and the tables of a schema before it adds rows with
 * the add_ methods. Tables can be created under different column declarations, while the inserts
 * use the fixed column lists in kBalance and its neighbours.
 */
#include "balance/balance_db.h"

#include <cstdio>
#include <cstdlib>

namespace zeklor::test {

namespace {

using Columns = std::vector<TableColumn>;
constexpr ColumnType kText = ColumnType::Text, kReal = ColumnType::Real,
                     kInteger = ColumnType::Integer, kDate = ColumnType::DateTime;

// The balance tables, their key, year and account columns declared as `declared` says.
struct BalanceColumns {
    Columns urv, utg, sfz, sfv, tgb, tag;
};

// Only the key and number columns follow the argument: AsServer gives text keys and integer
// numbers, Text makes both text, Untyped leaves both without a type. Amounts, dates and TagAkp
// keep their types in all three cases.
BalanceColumns balance_columns(Declared declared) {
    const ColumnType key = declared == Declared::Untyped ? ColumnType::Untyped : kText;
    const ColumnType number = declared == Declared::AsServer ? kInteger
                              : declared == Declared::Text   ? kText
                                                             : ColumnType::Untyped;
    BalanceColumns c;
    c.urv = {{"urvpnr", key},
             {"urvjhr", number},
             {"urvvjr", kReal},
             {"urvgur", kReal},
             {"urvvtg", kReal}};
    c.utg = {{"UTGPNR", key},
             {"utgdtm", kDate},
             {"utggut", kReal},
             {"utgvtg", kReal},
             {"utgrtg", kReal}};
    c.sfz = {{"sfzpnr", key},   {"sfzdtm", kDate}, {"sfzans", kReal}, {"sfzgen", kReal},
             {"sfzrst", kReal}, {"sfzvpl", kReal}, {"sfzant", kReal}};
    c.sfv = {{"sfvpnr", key}, {"sfvjhr", number}, {"sfvvtg", kReal}};
    c.tgb = {{"tgbpnr", key}, {"tgbdtm", kDate}, {"tgbztr", number}};
    // The loop adds tgbsa1, tgbvt1 and so on up to tgbsa7, tgbvt7, so the table has 3 + 14 = 17
    // columns with the two kinds alternating.
    for (int i = 1; i <= 7; ++i) {
        c.tgb.push_back({"tgbsa" + std::to_string(i), kReal});
        c.tgb.push_back({"tgbvt" + std::to_string(i), kReal});
    }
    c.tag = {{"TagPnr", key}, {"TagTag", kDate}, {"TagAkp", kInteger}};
    return c;
}

// Rows go in by name: the declaration does not change which column is which.
const BalanceColumns kBalance = balance_columns(Declared::AsServer);

const Columns kBadges{{"ASWNUM", kText}, {"ASWGVO", kDate}, {"ASWGBI", kDate},
                      {"ASWPNR", kText}, {"ASWLIZ", kText}, {"ASWMND", kText}};
const Columns kSites{{"AWVNUM"}, {"AWVSTO"}};
const Columns kEmployees{{"PNRNUM"}};

// The database's own date, so that the dates of a test are relative to the today that its
// queries see.
constexpr Column kTodayColumns[] = {{11}};
// Both texts yield YYYY-MM-DD, so one parser in SetUp serves either engine. Style 120 also carries
// the time, which varchar(10) cuts off.
constexpr LookupDecl kTodayLookup{
    {"SELECT CONVERT(varchar(10), getdate(), 120)", "SELECT date('now','localtime')"},
    kTodayColumns,
    0};

std::string iso(std::chrono::sys_days day) {
    std::chrono::year_month_day ymd(day);
    // The buffer covers the widest values the types allow: 11 characters for the year, 10 each for
    // month and day, two hyphens and the terminator make 34.
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

}  // namespace

std::string declaration_name(Declared declared) {
    switch (declared) {
        case Declared::AsServer:
            return "as the server's";
        case Declared::Text:
            return "text";
        case Declared::Untyped:
            return "untyped";
    }
    // Reached only for a value that is none of the enumerators; without it such a call would run
    // off the end of the function.
    return "?";
}

// The base SetUp has to come first, because the lookup needs the connection in ctx. A failed
// assertion leaves SetUp at once, and the test body is then not run with an unset today_.
void BalanceDbTest::SetUp() {
    DbTest::SetUp();
    RowRecord row(kTodayLookup.columns);
    ASSERT_EQ(run_lookup(ctx.db, kTodayLookup, {}, {}, row).step, LookupOutcome::Row);
    int y = 0;
    unsigned m = 0, d = 0;
    ASSERT_EQ(std::sscanf(row.text(0), "%d-%u-%u", &y, &m, &d), 3) << row.text(0);
    today_ =
        std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
    // Set when the tests run under a fixed clock: the database must see it.
    if (const char* expected = std::getenv("ZEKLOR_TEST_EXPECT_TODAY")) {
        ASSERT_EQ(day(), expected) << "the database does not see the fixed clock";
    }
    odbc.reset();  // the tests count the calls of the tool alone
}

// Counts in calendar days from the database's today, so month ends are handled: on 30 April,
// day(1) is 1 May. Negative values go back.
std::string BalanceDbTest::day(int days) const {
    return iso(today_ + std::chrono::days(days));
}

// The offset is in days, not years: on 31 December, year(1) is already the next year.
std::string BalanceDbTest::year(int days) const {
    return day(days).substr(0, 4);
}

// Takes positions 0 to 3, 5 to 6 and 8 to 9 of the ISO form, which drops the hyphens and leaves
// YYYYMMDD.
std::string BalanceDbTest::today_text() const {
    std::string text = day();
    return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
}

void BalanceDbTest::create_tenants(const std::vector<Tenant>& tenants) {
    std::vector<Row> rows;
    for (const Tenant& t : tenants) {
        // Only the number, the name built from it, the schema and the site differ between tenants;
        // the other values are the same for all rows.
        rows.push_back({"00001", t.number, "Mandant " + t.number, "0", std::nullopt, "admin", "0",
                        t.schema, t.site});
    }
    suite->create_tenant_table(rows);
}

void BalanceDbTest::create_badge_tables() {
    suite->create_table("QVSYSTEM", "QVS301ASW", kBadges);
    suite->create_table("QVSYSTEM", "QVS113AWV", kSites);
}

// The declaration affects the six balance tables; QVS300PNR has the same column in every case.
void BalanceDbTest::create_schema_tables(std::string_view schema, Declared declared) {
    const BalanceColumns c = balance_columns(declared);
    suite->create_table(schema, "QVS300PNR", kEmployees);
    suite->create_table(schema, "qvs332urv", c.urv);
    suite->create_table(schema, "qvs332utg", c.utg);
    suite->create_table(schema, "qvs332sfz", c.sfz);
    suite->create_table(schema, "qvs332sfv", c.sfv);
    suite->create_table(schema, "qvs320tgb", c.tgb);
    suite->create_table(schema, "Qvs327Tag", c.tag);
}

// Writes to three tables, so both create_badge_tables and create_schema_tables for this schema
// must have run. The personnel number links the badge to the employee row, and the badge number
// links it to its site. Each call also inserts an employee row, so two badges of one person give
// two such rows.
void BalanceDbTest::add_badge(std::string_view schema, const Badge& b) {
    suite->insert("QVSYSTEM", "QVS301ASW", kBadges,
                  {{b.number, b.valid_from, b.valid_until, b.personnel, "00001", b.tenant}});
    add_site(b.number, b.site);
    suite->insert(schema, "QVS300PNR", kEmployees, {{b.personnel}});
}

// Can be called alone to give an existing badge a further site without repeating its badge and
// employee rows.
void BalanceDbTest::add_site(std::string_view badge, std::string_view site) {
    suite->insert("QVSYSTEM", "QVS113AWV", kSites, {{std::string(badge), std::string(site)}});
}

// This and the following methods insert through kBalance, so the same rows suit a table created
// under any of the declarations.
void BalanceDbTest::add_urv(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "qvs332urv", kBalance.urv, rows);
}
void BalanceDbTest::add_utg(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "qvs332utg", kBalance.utg, rows);
}
void BalanceDbTest::add_sfz(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "qvs332sfz", kBalance.sfz, rows);
}
void BalanceDbTest::add_sfv(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "qvs332sfv", kBalance.sfv, rows);
}
void BalanceDbTest::add_tgb(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "qvs320tgb", kBalance.tgb, rows);
}
void BalanceDbTest::add_tag(std::string_view schema, const std::vector<Row>& rows) {
    suite->insert(schema, "Qvs327Tag", kBalance.tag, rows);
}

}  // namespace zeklor::test
