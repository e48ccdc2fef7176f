/*
 * Draws random tables for tests and cuts them down to the rows that matter. draw_tables turns
 * table descriptions into columns and rows, write_tables stores them through a SuiteDb, describe
 * prints them, and shrink drops rows while the caller's check still reports a difference. A drawn
 * table points to its description, so the descriptions must outlive the drawn suite. The draws
 * share one generator, so adding, dropping or reordering one changes what is drawn after it.
 */
#include "support/random_tables.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "util/sanitizer.h"

namespace zeklor::test {

// The number drawn lies in [0, 1), so a p of 0 never hits and a p of 1 does.
bool Draw::chance(double p) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

// Both ends can be drawn; low must not be above high.
int Draw::between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng_);
}

Value Draw::key(const std::string& kind, double nulls, bool variants) {
    if (chance(nulls)) return std::nullopt;
    const auto found = keys_.find(kind);
    // A kind that is unknown or has no keys gives an empty string, which is not NULL.
    if (found == keys_.end() || found->second.empty()) return std::string();
    std::string value = pick(found->second);
    // The two variants are drawn independently, so about one value in a hundred gets both: "Ab1"
    // can become "aB1  ".
    if (variants && chance(0.1)) value.append(static_cast<std::size_t>(between(1, 3)), ' ');
    if (variants && chance(0.1)) {
        for (char& c : value) {
            // The functions of cctype are undefined for a negative char, hence the detour over
            // unsigned char.
            const auto u = static_cast<unsigned char>(c);
            c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
        }
    }
    return value;
}

Value Draw::number(int low, int high, double nulls) {
    if (chance(nulls)) return std::nullopt;
    return std::to_string(between(low, high));
}

std::string Draw::date(int days) const {
    // Counting in days and then converting carries over the ends of months and years: one day
    // after January 31 is February 1. Negative days lie in the past.
    const std::chrono::year_month_day ymd{today_ + std::chrono::days(days)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

int Draw::year() const {
    return static_cast<int>(std::chrono::year_month_day{today_}.year());
}

// No moment of today at or just after noon: every test's clock starts at noon and runs on, so
// two statements run a second apart would rightly disagree on it; 11:59:59 is the last moment
// before the clock's start.
std::string Draw::moment(int days) {
    static const char* const kTimes[] = {" 00:00:00", " 08:30:00", " 11:59:59", " 23:59:59"};
    const std::string day = date(days);
    // A date alone and the same date with midnight get a third each, so both spellings of one
    // moment turn up often.
    switch (between(0, 2)) {
        case 0:
            return day;
        case 1:
            return day + " 00:00:00";
        default:
            return day + pick(std::vector<const char*>(std::begin(kTimes), std::end(kTimes)));
    }
}

Value Draw::moment_around_today(double nulls) {
    if (chance(nulls)) return std::nullopt;
    if (chance(0.6)) return moment(between(-40, 40));
    // The turn of a year: this year's or the last one's, from its last moment to the next
    // year's first.
    const int y = year() - between(0, 2);
    static const char* const kTurn[] = {"-12-31 23:59:59", "-12-31", "-01-01", "-01-01 00:00:00",
                                        "-01-01 00:00:01"};
    // The bounds match the five entries of kTurn and have to change with them.
    const char* part = kTurn[between(0, 4)];
    // The December parts belong to the year before, so the parts all lie around the start of y:
    // for 2026 they run from 2025-12-31 to 2026-01-01 00:00:01.
    const int in_year = std::string_view(part).starts_with("-12") ? y - 1 : y;
    return std::to_string(in_year) + part;
}

DrawnSuite draw_tables(const std::vector<RandomTable>& tables, Draw& draw, Dialect dialect) {
    DrawnSuite drawn;
    for (const RandomTable& table : tables) {
        DrawnTable t{&table, {}, {}};
        for (const RandomColumn& column : table.columns) {
            ColumnType type = column.declared.front();
            // Other dialects take the first declared type, so the list must not be empty. The
            // extra draw is made for SQLite alone, so one seed can give other rows there.
            if (dialect == Dialect::Sqlite && column.declared.size() > 1) {
                type = draw.pick(column.declared);
            }
            t.columns.push_back({column.name, type});
        }
        // Zero is included, so empty tables are tried as well.
        const int rows = draw.between(0, table.max_rows);
        for (int i = 0; i < rows; ++i) {
            Row row;
            // Values match t.columns by position, as both follow the order of table.columns.
            for (const RandomColumn& column : table.columns) row.push_back(column.value(draw));
            t.rows.push_back(std::move(row));
        }
        drawn.push_back(std::move(t));
    }
    return drawn;
}

void write_tables(SuiteDb& suite, const DrawnSuite& drawn) {
    SuiteDb::Transaction transaction(suite);  // one commit for all tables
    for (const DrawnTable& t : drawn) {
        suite.create_table(t.table->schema, t.table->name, t.columns);
        suite.insert(t.table->schema, t.table->name, t.columns, t.rows);
    }
    transaction.commit();
}

namespace {

const char* type_name(ColumnType type) {
    // Without a default the compiler can warn when a new ColumnType has no case here.
    switch (type) {
        case ColumnType::Text:
            return "text";
        case ColumnType::Integer:
            return "integer";
        case ColumnType::Real:
            return "real";
        case ColumnType::DateTime:
            return "datetime";
        case ColumnType::Untyped:
            return "untyped";
    }
    return "?";
}

// A value in quotes; a long one by its beginning, its end and its length.
std::string shown(const std::string& value) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "'" + a temporary in a
    // Release build.
    std::string text = "'";
    if (value.size() <= 40) {
        text += value;
        text += '\'';
        return text;
    }
    // Only values over 40 bytes get here, so the two pieces of 12 cannot overlap.
    text.append(value, 0, 12);
    text += "...";
    text.append(value, value.size() - 12, 12);
    text += "' (";
    text += std::to_string(value.size());
    text += " characters)";
    return text;
}

}  // namespace

std::string describe(const DrawnSuite& drawn) {
    std::string text;
    for (const DrawnTable& t : drawn) {
        text += t.table->schema + "." + t.table->name + " (";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            text += (i ? ", " : "") + t.columns[i].name + " " + type_name(t.columns[i].type);
        }
        text += "):\n";
        for (const Row& row : t.rows) {
            text += "  ";
            for (std::size_t i = 0; i < row.size(); ++i) {
                text += i ? ", " : "";
                // NULL stands without quotes, which tells it from the text 'NULL'.
                text += row[i] ? shown(*row[i]) : "NULL";
            }
            text += "\n";
        }
    }
    return text;
}

// Tries to leave out one row at a time and keeps each removal after which differs still says true.
// Passes repeat until one removes nothing, because a row needed earlier may become dispensable
// once others are gone. Tables stay even when they have no rows left. differs should hold for the
// suite passed in and answer alike for equal data.
DrawnSuite shrink(DrawnSuite drawn, const std::function<bool(const DrawnSuite&)>& differs) {
    for (bool removed = true; removed;) {
        removed = false;
        for (std::size_t t = 0; t < drawn.size(); ++t) {
            for (std::size_t r = 0; r < drawn[t].rows.size();) {
                DrawnSuite fewer = drawn;
                fewer[t].rows.erase(fewer[t].rows.begin() + static_cast<std::ptrdiff_t>(r));
                if (differs(fewer)) {
                    drawn = std::move(fewer);
                    removed = true;
                } else {
                    // Moves on only after a row was kept, since a removal puts the next row at r.
                    // With rows A, B, C and only B needed, A goes at 0, B stays at 0 and C goes at
                    // 1.
                    ++r;
                }
            }
        }
    }
    return drawn;
}

std::uint64_t random_seed() {
    // Unset and empty both mean the fixed seed below, so that plain runs repeat the same draws.
    if (const char* seed = std::getenv("ZEKLOR_RANDOM_SEED"); seed != nullptr && *seed != 0) {
        return std::strtoull(seed, nullptr, 10);
    }
    return 20270104;
}

int random_cases(int usual) {
    // A number given here is used as it is in both builds. Otherwise the build with leak checks
    // runs a quarter, at least one: 100 becomes 25 and 3 becomes 1.
    if (const char* cases = std::getenv("ZEKLOR_RANDOM_CASES"); cases != nullptr && *cases != 0) {
        return std::atoi(cases);
    }
#ifdef ZEKLOR_LEAK_CHECKS
    // The sanitized build looks for faults of memory, which a few cases meet as well.
    return std::max(1, usual / 4);
#else
    return usual;
#endif
}

// Sorts each run of neighbouring lines with the same key and leaves the runs in their order.
// Grouped by first letter, a2, a1, b1, a0 becomes a1, a2, b1, a0: the later a0 is a run of its
// own.
std::vector<std::string> sorted_within_groups(
    std::vector<std::string> lines, const std::function<std::string(const std::string&)>& group) {
    for (auto begin = lines.begin(); begin != lines.end();) {
        const std::string key = group(*begin);
        // The search starts at the line that gave the key, so group must answer alike for equal
        // lines; then end lies past begin and the loop moves on.
        auto end = std::find_if(begin, lines.end(),
                                [&](const std::string& line) { return group(line) != key; });
        std::sort(begin, end);
        begin = end;
    }
    return lines;
}

}  // namespace zeklor::test
