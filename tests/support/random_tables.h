// Random suite tables for comparing two texts that must answer alike: the tables a pair of
// texts reads, filled with rows drawn from each column's domain (NULLs, blanks, long and
// cut values, ties, dates around today and the year's turn, several rows per key), written
// to the test's suite database, and, when the two answers differ, shrunk row by row to a
// table that still shows the difference and printed with the seed that draws it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/suite_db.h"

namespace zeklor::test {

// The random source of one case, and the keys its tables share (so that joins meet).
class Draw {
  public:
    Draw(std::uint64_t seed, std::chrono::sys_days today) : rng_(seed), today_(today) {}

    bool chance(double p);
    int between(int low, int high);  // both included
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(between(0, static_cast<int>(from.size()) - 1))];
    }

    // The case's keys of a kind ("terminal", "personnel"): set once per case by the
    // comparison, drawn from by the columns.
    void keys(const std::string& kind, std::vector<std::string> values) {
        keys_[kind] = std::move(values);
    }
    // One of the case's keys of `kind`, as a table may store it: sometimes with trailing
    // blanks, sometimes in another case (`variants`), sometimes NULL (`nulls`).
    Value key(const std::string& kind, double nulls = 0.05, bool variants = true);

    // A number of minutes or a small number in [low, high], NULL with probability `nulls`.
    Value number(int low, int high, double nulls = 0.05);
    // A moment `days` from today: the date alone, its midnight or a time of that day.
    std::string moment(int days);
    // A moment around today (a few weeks either way) or around the turn of this year or the
    // last (the last moment of a year, the first of the next), NULL with probability `nulls`.
    Value moment_around_today(double nulls = 0.05);
    std::string date(int days) const;  // "YYYY-MM-DD" of today + days
    int year() const;

  private:
    std::mt19937_64 rng_;
    std::chrono::sys_days today_;
    std::map<std::string, std::vector<std::string>> keys_;
};

struct RandomColumn {
    std::string name;
    // Declared as the first type on SQL Server, as any of them on SQLite (a column of the
    // suite declared otherwise there), chosen per case.
    std::vector<ColumnType> declared;
    std::function<Value(Draw&)> value;
};

struct RandomTable {
    std::string schema;
    std::string name;
    std::vector<RandomColumn> columns;
    int max_rows = 8;
};

// The rows of one table in one case.
struct DrawnTable {
    const RandomTable* table;
    std::vector<TableColumn> columns;
    std::vector<Row> rows;
};
using DrawnSuite = std::vector<DrawnTable>;

DrawnSuite draw_tables(const std::vector<RandomTable>& tables, Draw& draw, Dialect dialect);
void write_tables(SuiteDb& suite, const DrawnSuite& drawn);
// The tables as text: each table with its declared columns and its rows, one a line.
std::string describe(const DrawnSuite& drawn);
// Removes rows, one at a time and as long as any removal keeps `differs` true: what is left
// shows the difference with no row that could go.
DrawnSuite shrink(DrawnSuite drawn, const std::function<bool(const DrawnSuite&)>& differs);

// The seed of this run: ZEKLOR_RANDOM_SEED when set, else a fixed one; each case draws
// from the seed and its number.
std::uint64_t random_seed();
// How many cases: ZEKLOR_RANDOM_CASES when set, else `usual` (a quarter of it in the
// sanitized build).
int random_cases(int usual);

// Lines in their order, each run of lines with the same `group` (the key of the order the
// texts impose) sorted: the order a text leaves open is not compared.
std::vector<std::string> sorted_within_groups(
    std::vector<std::string> lines, const std::function<std::string(const std::string&)>& group);

}  // namespace zeklor::test
