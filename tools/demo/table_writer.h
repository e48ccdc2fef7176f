// Writing tables of the demo database: an open SQLite file, and a writer that creates one
// table and inserts its rows through a single prepared statement with bound values.
//
// A table of schema S named T is the SQLite table whose name is the one identifier "S.T".
#pragma once

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zeklor::demo {

// A failure reported by SQLite; the message names what was being done.
class SqliteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `name` as an SQL identifier in double quotes.
std::string quote_identifier(std::string_view name);

// Rows written to one table, for the summary.
struct TableStats {
    std::string name;  // "S.T"
    std::int64_t rows = 0;
};

// An SQLite database file opened for writing (created when missing).
class Database {
  public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one or more statements without results; throws SqliteError on failure.
    void exec(const std::string& sql);

    sqlite3* handle() const { return db_; }
    const std::vector<TableStats>& tables() const { return tables_; }

  private:
    friend class TableWriter;

    sqlite3* db_ = nullptr;
    std::vector<TableStats> tables_;
};

enum class ColumnType { Text, Integer, Real };

struct Column {
    std::string_view name;
    ColumnType type = ColumnType::Text;
};

// One value of a row: NULL, an integer, a number or a text. A text only views its
// characters; TableWriter::add binds and inserts it before returning, so a temporary
// string in the row's braces lives long enough.
class Value {
  public:
    Value() = default;  // NULL
    Value(std::nullopt_t) {}
    Value(const char* text) : data_(std::string_view(text)) {}
    Value(std::string_view text) : data_(text) {}
    Value(const std::string& text) : data_(std::string_view(text)) {}
    Value(double number) : data_(number) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T number)
        : data_(static_cast<std::int64_t>(number)) {}
    template <typename T>
    Value(const std::optional<T>& value) : Value(value ? Value(*value) : Value()) {}

    const auto& data() const { return data_; }

  private:
    std::variant<std::monostate, std::int64_t, double, std::string_view> data_;
};

// Creates table "schema.table" with `columns` (it must not exist yet) and inserts rows into
// it. The statement is reused for every row; the caller owns the transaction.
class TableWriter {
  public:
    TableWriter(Database& db, std::string_view schema, std::string_view table,
                std::span<const Column> columns);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Inserts one row; it must have one value for each column, in column order.
    void add(std::initializer_list<Value> row) {
        add(std::span<const Value>(row.begin(), row.size()));
    }
    void add(std::span<const Value> row);

    const std::string& name() const { return name_; }
    // An index on the column with its trailing blanks removed: the embedded backend's
    // queries compare keys that way (as the server compares padded values), and the index
    // is what the suite's own key is to the server, so lookups by key need not scan.
    // With `nocase` the index compares without regard to case, for the keys the queries
    // compare that way (as the server's default collation does).
    void index_trimmed(std::string_view column, bool nocase = false);
    // A plain index on the column, for keys that are joined on as stored.
    void index(std::string_view column);
    std::int64_t rows() const { return db_.tables_[stats_index_].rows; }

  private:
    void bind(int position, const Value& value);

    Database& db_;
    std::string name_;
    std::size_t column_count_ = 0;
    std::size_t stats_index_ = 0;
    sqlite3_stmt* insert_ = nullptr;
};

}  // namespace zeklor::demo
