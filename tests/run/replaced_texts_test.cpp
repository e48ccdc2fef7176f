// Where the tool sends a text other than the one first written for a read (the weekly
// time-zone file's one statement for its nested cursors, the holiday cursor's date
// condition, the block statements for each record's own reads), the two answer alike on
// random tables: the tables the pair reads, drawn afresh for every case from each column's
// domain. A difference is shrunk to the rows that still show it and printed with the seed
// (ZEKLOR_RANDOM_SEED draws the same cases again, ZEKLOR_RANDOM_CASES sets how many).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "balance/sald_queries.h"
#include "db/block_lookup.h"
#include "files/bkl.h"
#include "files/ftg.h"
#include "files/ftg_reference.h"
#include "files/idn.h"
#include "files/master_data_support.h"
#include "support/db_test.h"
#include "support/random_tables.h"
#include "terminal/mgsst20p.h"
#include "terminal/plan_tables.h"
#include "terminal/s20p_reference.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::Draw;
using test::DrawnSuite;
using test::RandomColumn;
using test::RandomTable;
using test::Value;

constexpr ColumnType kText = ColumnType::Text, kInteger = ColumnType::Integer,
                     kReal = ColumnType::Real, kDate = ColumnType::DateTime,
                     kUntyped = ColumnType::Untyped;

// A pair of texts to compare: the keys its tables share, the tables, and what each text
// answers on them, as text that is equal when the answers are.
struct Pair {
    std::string name;
    std::function<void(Draw&)> keys;
    std::vector<RandomTable> tables;
    std::function<std::string(Context&)> reference;
    std::function<std::string(Context&)> replaced;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A row's fields joined, integer columns as numbers.
std::string row_text(const RowRecord& row, std::span<const Column> columns) {
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        text += columns[i].integer ? std::to_string(row.integer(i)) : std::string(row.view(i));
        text += "|";
    }
    return text;
}

// Rows of a cursor, each its text columns (and integer columns as numbers) joined.
std::string cursor_rows(Context& ctx, const CursorDecl& decl, std::string_view schema,
                        std::span<const Param> params,
                        const std::function<std::string(const std::string&)>& order_key) {
    Cursor cursor(ctx.db, decl);
    if (const DbStatus opened = cursor.open(schema, params); !opened.ok()) {
        return "open failed: " + ctx.db.describe(opened.failure);
    }
    std::vector<std::string> rows;
    DbStatus fetched;
    while ((fetched = cursor.fetch()).ok()) {
        rows.push_back(row_text(cursor.row(), decl.columns));
    }
    cursor.close();
    if (fetched.code != SQL_NO_DATA) return "fetch failed: " + ctx.db.describe(fetched.failure);
    return joined(test::sorted_within_groups(rows, order_key));
}

class ReplacedTextsTest : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        today = test::database_today(ctx.db);
        server = GetParam().dialect == Dialect::SqlServer;
    }

    // Draws the pair's tables `cases` times (on SQLite; a tenth of that on the server) and
    // compares the two answers on each.
    void compare(const Pair& pair, int cases) {
        const std::uint64_t seed = test::random_seed();
        cases = test::random_cases(server ? std::max(1, cases / 10) : cases);
        const std::uint64_t salt = std::hash<std::string>{}(pair.name);
        const auto answers = [&](const DrawnSuite& drawn) {
            test::write_tables(*suite, drawn);
            return std::pair{pair.reference(ctx), pair.replaced(ctx)};
        };
        for (int i = 0; i < cases; ++i) {
            Draw draw(seed * 1000003u + salt + static_cast<std::uint64_t>(i), today);
            pair.keys(draw);
            const DrawnSuite drawn = test::draw_tables(pair.tables, draw, GetParam().dialect);
            if (const auto [reference, replaced] = answers(drawn); reference == replaced) {
                continue;
            }
            const DrawnSuite small = test::shrink(drawn, [&](const DrawnSuite& fewer) {
                const auto [reference, replaced] = answers(fewer);
                return reference != replaced;
            });
            const auto [reference, replaced] = answers(small);
            ADD_FAILURE() << pair.name << ": case " << i << " of seed " << seed
                          << " (ZEKLOR_RANDOM_SEED=" << seed << ") answers differently on\n"
                          << test::describe(small) << "the text it replaces:\n"
                          << reference << "the tool's text:\n"
                          << replaced;
            return;
        }
    }

    std::chrono::sys_days today{};
    bool server = false;
};

// Statuses: active (NULL, 0, 1) and inactive (4, 8).
Value status(Draw& d) {
    static const std::vector<Value> kStatuses{std::nullopt, "0", "0", "1", "4", "8"};
    return d.pick(kStatuses);
}

// --- The weekly time-zone file ---

// Terminal names: short ones in mixed case, one of exactly 255 characters and longer ones
// that begin with it or with each other's first 255, an empty one.
void plan_keys(Draw& d) {
    const std::string cut(255, 'L');
    std::vector<std::string> all{"Anbau", "ANBAU",      "Tor 1",       "halle",
                                 cut,     cut + "-Ost", cut + "-West", std::string(300, 'M'),
                                 ""};
    std::vector<std::string> terminals;
    for (int n = d.between(1, 4); n > 0; --n) terminals.push_back(d.pick(all));
    d.keys("terminal", terminals);
    d.keys("area", {"10", "20", "30"});
    d.keys("class", {"K1", "K2", "K3"});
    d.keys("calendar", {"C1", "C2"});
}

Value zone_number(Draw& d) {
    if (d.chance(0.03)) return std::string("123456");  // longer than its field
    return std::to_string(d.between(0, 4));
}

Value minutes(Draw& d) {
    if (d.chance(0.1)) return std::nullopt;
    return std::to_string(d.between(0, 96) * 15);
}

std::vector<RandomTable> plan_tables() {
    const auto text_key = [](const char* kind, double nulls, bool variants = true) {
        return [kind, nulls, variants](Draw& d) { return d.key(kind, nulls, variants); };
    };
    return {
        {"QVSYSTEM",
         "QVS401ZLS",
         {{"ZLSTRM", {kText}, text_key("terminal", 0.03)},
          {"ZLSLES", {kInteger}, [](Draw& d) { return d.number(-1, 12, 0.03); }},
          {"ZLSZKO", {kText}, text_key("area", 0.03)},
          {"ZLSTFR",
           {kText},
           [](Draw& d) { return d.chance(0.5) ? std::nullopt : d.key("class"); }},
          {"ZLSSTA", {kInteger}, status}},
         8},
        {"QVSYSTEM",
         "QVS402ZKO",
         {{"ZKONUM", {kText}, text_key("area", 0.0)},
          {"ZKOKAL", {kText}, text_key("calendar", 0.05, false)},
          {"ZKOTFS", {kText}, text_key("class", 0.1, false)},
          {"ZKOSTA", {kInteger}, status}},
         4},
        {"QVSYSTEM",
         "QVS404ZBR",
         {{"ZBRZKO", {kText}, text_key("area", 0.0, false)},
          {"ZBRZBK", {kText}, text_key("class", 0.0, false)},
          {"ZBRZZZ", {kInteger}, zone_number},
          {"ZBRTTP", {kInteger}, [](Draw& d) { return d.number(1, 3, 0.03); }},
          {"ZBRZTB", {kInteger}, [](Draw& d) { return d.number(0, 1, 0.3); }},
          {"ZBRSTA", {kInteger}, status}},
         8},
        {"QVSYSTEM",
         "QVS402ZUZ",
         {{"ZUZNUM", {kInteger}, zone_number},
          {"ZUZVON", {kInteger}, minutes},
          {"ZUZBIS", {kInteger}, minutes},
          {"ZUZSTA", {kInteger}, status}},
         8},
        {"QVSYSTEM",
         "QVS133KAL",
         {{"KALNUM", {kText}, text_key("calendar", 0.0, false)},
          {"KALDTM", {kDate}, [](Draw& d) -> Value { return d.date(d.between(-1, 7)); }},
          {"KALTTP", {kInteger}, [](Draw& d) { return d.number(1, 3, 0.03); }}},
         12},
        {"QVSYSTEM",
         "QVS133BAK",
         {{"BAKDTM",
           {kDate},
           [](Draw& d) -> Value { return d.date(d.between(-1, 7)) + " 00:00:00"; }},
          {"BAKWTG", {kInteger}, [](Draw& d) { return d.number(1, 7, 0.03); }}},
         10},
    };
}

// The records of a file or of an update, the records of each day in any order (the nested
// cursors leave the order of a day's time zones to the database), and on the server without
// case (its DISTINCT keeps one spelling, of its choice, of names that differ in case only).
std::string plan_records(const std::string& file, bool server) {
    std::vector<std::string> lines = test::lines_of(server ? upper(file) : file);
    return joined(test::sorted_within_groups(
        lines, [](const std::string& line) { return upper(line.substr(0, 258)); }));
}

TEST_P(ReplacedTextsTest, WeeklyTimeZonesAsTheNestedCursorsGiveThem) {
    const std::string full = (dir / "mgsst20p.imp").string();
    const std::string update = dir.path().string() + "//mgsst20p_upd.imp";
    const char* const areas[] = {"10", "20", "30"};
    Pair pair{"20P", plan_keys, plan_tables(), nullptr, nullptr};
    pair.reference = [&](Context& c) {
        std::string answer;
        const auto nested = test::nested_20p_records(c, std::nullopt);
        answer += nested ? plan_records(*nested, server) : "failed\n";
        for (const char* area : areas) {
            const auto of_area = test::nested_20p_records(c, area);
            answer += std::string("area ") + area + ":\n" +
                      (of_area ? plan_records(*of_area, server) : "failed\n");
        }
        return answer;
    };
    pair.replaced = [&](Context& c) {
        std::filesystem::remove(dir / "zeklor.log");  // what a failure logs is shown
        std::string answer;
        c.state.target_path = full;
        answer += Fill_MGSST20P(c) == 0 ? plan_records(test::read_file(full), server)
                                        : "failed:\n" + log_text();
        c.state.target_path = dir.path().string();
        for (const char* area : areas) {
            c.state.first_write[kMgsst20PUpdate] = true;
            answer += std::string("area ") + area + ":\n" +
                      (Fill_MGSST20P_Upd(c, area) == 0
                           ? plan_records(test::read_file(temporary_path(update)), server)
                           : "failed:\n" + log_text());
        }
        return answer;
    };
    compare(pair, 300);
    EXPECT_EQ(left_open(), 0u);
}

// --- The holiday cursor ---

void holiday_keys(Draw& d) {
    d.keys("terminal", {"T-Nord", "t-nord", "T-Sued", std::string(260, 'T')});
}

std::vector<RandomTable> holiday_tables() {
    const std::vector<ColumnType> number{kInteger, kText};
    const auto small = [](int low, int high) {
        return [low, high](Draw& d) { return d.number(low, high, 0.05); };
    };
    return {
        {"QVSYSTEM",
         "QVS401zls",
         {{"ZLSTRM", {kText}, [](Draw& d) { return d.key("terminal", 0.03); }},
          {"ZLSZKO", number, small(1, 3)}},
         5},
        {"QVSYSTEM", "QVS402zko", {{"ZKONUM", number, small(1, 3)}}, 3},
        {"QVSYSTEM",
         "QVS1140TRM",
         {{"TRMNAM", {kText}, [](Draw& d) { return d.key("terminal", 0.03); }},
          {"TRMSPR", number, small(1, 2)}},
         4},
        {"MANDANT1",
         "QVS132TT2",
         {{"TT2NUM", number, small(20, 22)},
          {"TT2TXT",
           {kText},
           [](Draw& d) -> Value { return d.chance(0.5) ? "Neujahr" : "NEUJAHR"; }},
          {"TT2KRT", {kText}, [](Draw& d) -> Value { return d.chance(0.5) ? "N" : "F"; }},
          {"TT2FTG", number, small(0, 1)}},
         4},
        {"MANDANT1",
         "QVS133KA2",
         {{"KA2NUM", number, small(1, 2)},
          {"KA2DTM", {kDate}, [](Draw& d) { return d.moment_around_today(); }},
          {"KA2TTP", number, small(20, 22)}},
         10},
    };
}

TEST_P(ReplacedTextsTest, HolidaysAsTheYearTextsSelectThem) {
    // Ordered by terminal, date and calendar: ties come in any order.
    const auto order = [](const std::string& row) {
        std::vector<std::string> c;
        for (std::size_t at = 0; at < row.size();) {
            const std::size_t end = row.find('|', at);
            c.push_back(row.substr(at, end - at));
            at = end + 1;
        }
        return upper(c[0]) + "|" + c[2] + "|" + c[5];
    };
    Pair pair{"FTG", holiday_keys, holiday_tables(), nullptr, nullptr};
    const auto rows = [&](Context& c, const CursorDecl& decl) {
        const std::string answer = cursor_rows(c, decl, "MANDANT1", {}, order);
        return server ? upper(answer) : answer;
    };
    pair.reference = [&](Context& c) { return rows(c, test::ftg_reference()); };
    pair.replaced = [&](Context& c) { return rows(c, kFtg); };
    compare(pair, 300);
    EXPECT_EQ(left_open(), 0u);
}

// --- The block statements of each record's own reads ---

void personnel_keys(Draw& d) {
    d.keys("personnel", {"P1", "P2", "p2", "4711", std::string(20, 'P'), ""});
}

Value amount(Draw& d) {
    if (d.chance(0.1)) return std::nullopt;
    return std::to_string(d.between(-400, 4000) / 4.0);
}

Value whole_amount(Draw& d) {
    return d.number(-60, 600, 0.1);
}

Value year_of(Draw& d) {
    return d.number(d.year() - 2, d.year() + 1, 0.05);
}

// Yesterday and today often: the reads of a day ask for them.
Value recent_moment(Draw& d) {
    if (d.chance(0.4)) return d.moment(d.between(-2, 0));
    return d.moment_around_today();
}

// The tables of the reads by personnel number, by their names in the reads' texts.
std::vector<RandomTable> personnel_tables() {
    const std::vector<ColumnType> key{kText, kUntyped};
    const std::vector<ColumnType> number{kInteger, kText, kUntyped};
    const auto holder = [](Draw& d) { return d.key("personnel", 0.03); };
    std::vector<RandomColumn> tgb{{"tgbpnr", key, holder},
                                  {"tgbdtm", {kDate}, recent_moment},
                                  {"tgbztr", number, [](Draw& d) { return d.number(0, 2, 0.05); }}};
    for (int i = 1; i <= 7; ++i) {
        tgb.push_back({"tgbsa" + std::to_string(i), {kReal}, whole_amount});
        tgb.push_back({"tgbvt" + std::to_string(i), {kReal}, whole_amount});
    }
    return {
        {"MANDANT1",
         "qvs332urv",
         {{"urvpnr", key, holder},
          {"urvjhr", number, year_of},
          {"urvvjr", {kReal}, amount},
          {"urvgur", {kReal}, amount},
          {"urvvtg", {kReal}, amount}}},
        {"MANDANT1",
         "qvs332utg",
         {{"UTGPNR", key, holder},
          {"utgdtm", {kDate}, recent_moment},
          {"utggut", {kReal}, amount},
          {"utgvtg", {kReal}, amount},
          {"utgrtg", {kReal}, amount}}},
        {"MANDANT1",
         "qvs332sfz",
         {{"sfzpnr", key, holder},
          {"sfzdtm", {kDate}, recent_moment},
          {"sfzans", {kReal}, amount},
          {"sfzgen", {kReal}, amount},
          {"sfzrst", {kReal}, amount},
          {"sfzvpl", {kReal}, amount},
          {"sfzant", {kReal}, amount}}},
        {"MANDANT1",
         "qvs332sfv",
         {{"sfvpnr", key, holder}, {"sfvjhr", number, year_of}, {"sfvvtg", {kReal}, amount}}},
        {"MANDANT1", "qvs320tgb", tgb},
        {"MANDANT1",
         "Qvs327Tag",
         {{"TagPnr", key, holder},
          {"TagTag", {kDate}, recent_moment},
          {"TagAkp", {kInteger}, whole_amount}}},
        {"MANDANT1",
         "Qvs310Bsv",
         {{"BsvPnr", key, holder},
          {"BsvMap", {kInteger}, [](Draw& d) { return d.number(0, 9, 0.1); }},
          {"BsvGvo", {kDate}, recent_moment},
          {"BsvGbi",
           {kDate},
           [](Draw& d) { return d.chance(0.3) ? std::nullopt : recent_moment(d); }}}},
        {"MANDANT1",
         "PERSONALSTAMM",
         {{"PstPnrNum", key, holder},
          {"PstZuoKst",
           {kText},
           [](Draw& d) -> Value {
               if (d.chance(0.1)) return std::nullopt;
               return d.chance(0.1) ? std::string(40, 'K')
                                    : "KST-" + std::to_string(d.between(1, 3));
           }},
          {"PstBsvKal",
           {kText},
           [](Draw& d) -> Value {
               if (d.chance(0.1)) return std::nullopt;
               return d.chance(0.1) ? "1234" : std::to_string(d.between(1, 3));
           }}}},
    };
}

// The table a read names, without its schema.
std::string table_of(const KeyedRead& read) {
    std::string table(read.query().sql_server.table);
    if (table.starts_with("%s.")) table.erase(0, 3);
    return upper(table);
}

// What each read of `block` gives for each key: its result and its row.
std::string keyed_answers(Context& ctx, const KeyedBlock& block,
                          const std::vector<std::string>& keys, bool from_block) {
    KeyedAnswers answers(block);
    const bool ran = from_block && answers.run(ctx.db, "MANDANT1", keys);
    std::string text = from_block && !ran ? "the block failed\n" : "";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (const KeyedRead* read : block.reads()) {
            std::string row;
            const DbStatus read_status =
                read_keyed(ctx.db, "MANDANT1", *read, ran ? answers.of(*read) : nullptr, i, keys[i],
                           [&](const RowRecord& r) { row = row_text(r, read->columns()); });
            text += "'" + keys[i] + "' " + table_of(*read) + ": " +
                    std::to_string(read_status.code) + " " + row + "\n";
        }
    }
    return text;
}

TEST_P(ReplacedTextsTest, BlockStatementsAsEachRecordsOwnReads) {
    struct Block {
        const char* name;
        const KeyedBlock& block;
    };
    const Block blocks[] = {
        {"kBsvMapBlock", kBsvMapBlock}, {"kKstBlock", kKstBlock}, {"kKstKalBlock", kKstKalBlock}};
    const std::vector<RandomTable> catalogue = personnel_tables();
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        Pair pair{b.name, personnel_keys, {}, nullptr, nullptr};
        for (const KeyedRead* read : b.block.reads()) {
            const auto table = std::find_if(
                catalogue.begin(), catalogue.end(),
                [&](const RandomTable& t) { return upper(t.name) == table_of(*read); });
            ASSERT_NE(table, catalogue.end()) << "no domain for the table " << table_of(*read);
            pair.tables.push_back(*table);
        }
        // The records' keys, as the records hold them: a block of a few, some twice.
        std::vector<std::string> keys;
        pair.keys = [&](Draw& d) {
            personnel_keys(d);
            keys.clear();
            for (int n = d.between(2, 12); n > 0; --n)
                keys.push_back(d.key("personnel", 0.0).value());
        };
        pair.reference = [&](Context& c) { return keyed_answers(c, b.block, keys, false); };
        pair.replaced = [&](Context& c) { return keyed_answers(c, b.block, keys, true); };
        compare(pair, 100);
    }
    EXPECT_EQ(left_open(), 0u);
}

// --- The job's block statements of its badges and their classes ---

void badge_keys(Draw& d) {
    d.keys("badge", {"B1", "b1", "B2", "4711", std::string(60, 'A'), ""});
    d.keys("personnel", {"P1", "P2", "p2", ""});
    d.keys("tenant", {"00001", "00002"});
    d.keys("class", {"K1", "k1", "K2", std::string(8, 'K')});
}

std::vector<RandomTable> badge_tables() {
    const auto key = [](const char* kind, double nulls) {
        return [kind, nulls](Draw& d) { return d.key(kind, nulls); };
    };
    const auto code = [](Draw& d) { return d.number(0, 3, 0.2); };
    const auto until = [](Draw& d) { return d.chance(0.4) ? std::nullopt : recent_moment(d); };
    return {
        {"QVSYSTEM",
         "qvs301asw",
         {{"aswnum", {kText}, key("badge", 0.03)},
          {"aswgvo", {kDate}, recent_moment},
          {"aswgbi", {kDate}, until},
          {"aswpnr", {kText}, key("personnel", 0.05)},
          {"aswbkl", {kText}, key("class", 0.2)},
          {"aswpin", {kText}, code},
          {"aswgrp", {kText}, code},
          {"aswliz", {kText}, key("tenant", 0.05)},
          {"aswmnd", {kText}, key("tenant", 0.05)},
          {"aswatp", {kText}, code},
          {"aswaan", {kText}, code},
          {"aswsta", {kInteger}, status},
          {"aswdat", {kDate}, [](Draw& d) { return d.moment_around_today(); }},
          {"aswerf", {kText}, code}},
         10},
        {"QVSYSTEM",
         "qvs113awv",
         {{"awvnum", {kText}, key("badge", 0.03)},
          {"awvsto", {kText}, code},
          {"awvcod", {kText}, code}},
         8},
        {"MANDANT1",
         "qvs300pnr",
         {{"pnrnum", {kText}, key("personnel", 0.03)},
          {"pnrnam", {kText}, [](Draw& d) -> Value { return d.chance(0.5) ? "Holder" : "HOLDER"; }},
          {"pnrspr", {kText}, code},
          {"pnrmta", {kText}, code},
          {"pnrsal", {kText}, code}},
         5},
        {"QVSYSTEM",
         "QVS301BKL",
         {{"BKLASW", {kText}, key("badge", 0.03)},
          {"BKLBKL", {kText}, key("class", 0.05)},
          {"BKLLIZ", {kText}, key("tenant", 0.05)},
          {"BKLMND", {kText}, key("tenant", 0.05)},
          {"BKLSTM", {kInteger}, code},
          {"BKLGVO", {kDate}, recent_moment},
          {"BKLGBI", {kDate}, until}},
         10},
    };
}

// The balance file's badges, each with what every read of its holder gives: `own` reads
// the badge cursor and runs each read's own lookup, otherwise the badges come from the one
// statement with their reads beside them, each read taken from there where the row tells
// for sure.
// On the server the order of the badge cursor is the server's own: the badges are sorted.
std::string balance_badges(Context& ctx, bool own, bool sorted) {
    const Param params[] = {Param::text("00001")};
    Cursor cursor(ctx.db, kSaldCursor);
    KeyedRows rows(ctx.db, kSaldReads);
    if (const DbStatus opened =
            own ? cursor.open("MANDANT1", params) : rows.open("MANDANT1", params);
        !opened.ok()) {
        return "open failed: " + ctx.db.describe(opened.failure);
    }
    std::vector<std::string> badges;
    DbStatus fetched;
    while ((fetched = own ? cursor.fetch() : rows.next()).ok()) {
        const RowRecord& row = own ? cursor.row() : rows.row();
        const std::string holder(row.view(4));
        std::string text;
        for (std::size_t i = 0; i < kSaldCursor.columns.size(); ++i) {
            text += std::string(row.view(i)) + "|";
        }
        for (const KeyedRead* read : kSaldReads.reads()) {
            std::string found;
            const DbStatus read_status = read_keyed(
                ctx.db, "MANDANT1", *read, own ? nullptr : rows.answers().of(*read), 0, holder,
                [&](const RowRecord& r) { found = row_text(r, read->columns()); });
            text += " " + table_of(*read) + ": " + std::to_string(read_status.code) + " " + found;
        }
        badges.push_back(text);
    }
    cursor.close();
    rows.close();
    if (fetched.code != SQL_NO_DATA) return "fetch failed: " + ctx.db.describe(fetched.failure);
    if (sorted) std::sort(badges.begin(), badges.end());
    return joined(badges);
}

TEST_P(ReplacedTextsTest, BalanceBadgesWithTheirReadsAsEachBadgesOwnReads) {
    std::vector<RandomTable> tables = badge_tables();
    tables.resize(3);  // the badges, their sites and the holders
    const std::vector<RandomTable> personnel = personnel_tables();
    for (const KeyedRead* read : kSaldReads.reads()) {
        const auto table =
            std::find_if(personnel.begin(), personnel.end(),
                         [&](const RandomTable& t) { return upper(t.name) == table_of(*read); });
        ASSERT_NE(table, personnel.end()) << "no domain for the table " << table_of(*read);
        tables.push_back(*table);
    }
    // Personnel numbers longer than the badge's field holds (8 characters), one of them the
    // same as another in its first 8: cut as the record holds them.
    const auto keys = [](Draw& d) {
        badge_keys(d);
        d.keys("personnel",
               {"P1", "P2", "p2", "4711", "P1234567", "P1234567X", std::string(20, 'P'), ""});
    };
    Pair pair{"kSaldReads", keys, tables,
              [&](Context& c) { return balance_badges(c, true, server); },
              [&](Context& c) { return balance_badges(c, false, server); }};
    compare(pair, 300);
    EXPECT_EQ(left_open(), 0u);
}

TEST_P(ReplacedTextsTest, JobBlockStatementsAsEachBadgesOwnQuery) {
    // A job's block statement, the badge's own query it answers for, the schema and the
    // values both bind besides the badge (before it in the badge's query, after the keys in
    // the block's), and the leading columns of the order that query imposes.
    struct JobBlock {
        const char* name;
        const BlockQuery& block;
        const CursorDecl& own;
        std::string_view schema;
        std::vector<std::string> values;
        bool all_rows;
        std::size_t ordered_columns;
    };
    const JobBlock blocks[] = {
        {"kIdsSelBlock", kIdsSelBlock, kIdsSel, "MANDANT1", {"00001"}, false, 0},
        {"kAswBklSelBlock", kAswBklSelBlock, kAswBklSel, {}, {}, true, 2},
    };
    for (const JobBlock& b : blocks) {
        SCOPED_TRACE(b.name);
        const auto group = [&](const std::string& row) {
            std::size_t end = 0;
            for (std::size_t i = 0; i < b.ordered_columns; ++i) end = row.find('|', end) + 1;
            return upper(row.substr(0, end));
        };
        std::vector<Param> values;
        for (const std::string& v : b.values) values.push_back(Param::text(v));
        std::vector<std::string> keys;
        const auto own_rows = [&](Context& c, const std::string& key) {
            std::vector<Param> params = values;
            params.push_back(Param::text(key));
            return cursor_rows(c, b.own, b.schema, params, group);
        };
        const auto shown = [&](const std::string& answer) {
            return server ? upper(answer) : answer;
        };
        Pair pair{b.name, nullptr, badge_tables(), nullptr, nullptr};
        pair.keys = [&](Draw& d) {
            badge_keys(d);
            keys.clear();
            for (int n = d.between(2, 10); n > 0; --n) keys.push_back(d.key("badge", 0.0).value());
        };
        pair.reference = [&](Context& c) {
            std::string answer;
            for (const std::string& key : keys) answer += "'" + key + "':\n" + own_rows(c, key);
            return shown(answer);
        };
        pair.replaced = [&](Context& c) {
            BlockAnswers answers(b.block, b.all_rows);
            const bool ran = answers.run(c.db, b.schema, keys, values);
            std::string answer = ran ? "" : "the block failed\n";
            for (std::size_t i = 0; i < keys.size(); ++i) {
                answer += "'" + keys[i] + "':\n";
                // What the job takes from the block, or the badge's own query where the
                // block cannot tell (a value cut; of the badge query, more than one row).
                const bool taken =
                    ran && !answers.first_cut(i) && (b.all_rows || answers.rows(i) <= 1);
                if (!taken) {
                    answer += own_rows(c, keys[i]);
                } else if (b.all_rows) {
                    std::vector<std::string> rows;
                    for (const RowRecord& row : answers.rows_of(i)) {
                        rows.push_back(row_text(row, b.block.columns()));
                    }
                    answer += joined(test::sorted_within_groups(rows, group));
                } else if (answers.rows(i) == 1) {
                    answer += row_text(answers.first(i), b.block.columns()) + "\n";
                }
            }
            return shown(answer);
        };
        compare(pair, 100);
    }
    EXPECT_EQ(left_open(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(ReplacedTextsTest);

}  // namespace
}  // namespace zeklor
