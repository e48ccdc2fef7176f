/*
 * Creates SQLite tables and fills them row by row, turning every SQLite failure met while opening,
 * creating or inserting into an SqliteError. A TableWriter builds its CREATE and INSERT text from
 * one column list, then each add() binds, steps and resets the same prepared statement. Writers
 * share the Database's connection and its list of row counts, and several may be open at once. A
 * writer has to be destroyed before its Database, because sqlite3_close refuses to close a
 * connection that still has unfinalized statements.
 */
#include "table_writer.h"

#include <climits>
#include <type_traits>

namespace zeklor::demo {

namespace {

std::string_view type_name(ColumnType type) {
    switch (type) {
        case ColumnType::Text:
            return "TEXT";
        case ColumnType::Integer:
            return "INTEGER";
        case ColumnType::Real:
            return "REAL";
    }
    return "TEXT";
}

// The message comes from the connection's latest error, so call this before any other SQLite call
// on db can replace it.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw SqliteError(what + ": " + sqlite3_errmsg(db));
}

}  // namespace

std::string quote_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

Database::Database(const std::string& path) {
    // With NOMUTEX SQLite does not serialize calls on this connection, so two threads must not use
    // it at the same time.
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open usually still yields a handle, null only when it could not be allocated. It is
    // closed here because the destructor does not run when a constructor throws, and the message
    // is copied first because it belongs to the handle.
    if (rc != SQLITE_OK) {
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    sqlite3_close(db_);
}

void Database::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer it came from.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw SqliteError(sql + ": " + text);
    }
}

TableWriter::TableWriter(Database& db, std::string_view schema, std::string_view table,
                         std::span<const Column> columns)
    : db_(db),
      name_(std::string(schema) + "." + std::string(table)),
      column_count_(columns.size()) {
    if (columns.empty()) {
        throw std::logic_error("table " + name_ + " has no columns");
    }
    std::string create = "CREATE TABLE " + quote_identifier(name_) + " (";
    std::string insert = "INSERT INTO " + quote_identifier(name_) + " (";
    std::string markers;
    // One pass keeps columns and markers in step: LIZPRD and LIZVER give ("LIZPRD", "LIZVER")
    // VALUES (?, ?).
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string_view separator = i > 0 ? ", " : "";
        create += std::string(separator) + quote_identifier(columns[i].name) + " " +
                  std::string(type_name(columns[i].type));
        insert += std::string(separator) + quote_identifier(columns[i].name);
        markers += std::string(separator) + "?";
    }
    // The table has to exist before the INSERT is prepared, since preparing resolves its table and
    // column names.
    db_.exec(create + ")");
    insert += ") VALUES (" + markers + ")";
    if (sqlite3_prepare_v3(db_.db_, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_,
                           nullptr) != SQLITE_OK) {
        fail(db_.db_, "prepare " + insert);
    }
    // An index rather than a pointer, because a later writer's push_back may move the vector's
    // elements. A constructor that threw above leaves no entry.
    stats_index_ = db_.tables_.size();
    db_.tables_.push_back({name_, 0});
}

TableWriter::~TableWriter() {
    sqlite3_finalize(insert_);
}

void TableWriter::index_trimmed(std::string_view column, bool nocase) {
    // The suffix lets both kinds of index exist on one column, for example
    // QVSYSTEM.QVS112MND_MNDNUM_trimmed.
    const std::string name = name_ + "_" + std::string(column) + (nocase ? "_nocase" : "_trimmed");
    db_.exec("CREATE INDEX " + quote_identifier(name) + " ON " + quote_identifier(name_) +
             " (rtrim(" + std::string(column) + ")" + (nocase ? " COLLATE NOCASE" : "") + ")");
}

void TableWriter::index(std::string_view column) {
    db_.exec("CREATE INDEX " + quote_identifier(name_ + "_" + std::string(column)) + " ON " +
             quote_identifier(name_) + " (" + std::string(column) + ")");
}

void TableWriter::add(std::span<const Value> row) {
    // Resetting a statement keeps its bindings, so a short row would otherwise insert leftover
    // values from the row before.
    if (row.size() != column_count_) {
        throw std::logic_error("row of " + std::to_string(row.size()) + " values for table " +
                               name_ + " of " + std::to_string(column_count_) + " columns");
    }
    // SQLite numbers parameters from 1.
    for (std::size_t i = 0; i < row.size(); ++i) {
        bind(static_cast<int>(i + 1), row[i]);
    }
    int rc = sqlite3_step(insert_);
    // Reset before the result is checked, so the statement can be reused after a failed insert
    // too; the error text stays available to fail().
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) {
        fail(db_.db_, "insert into " + name_);
    }
    ++db_.tables_[stats_index_].rows;
}

namespace {

bool has_non_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Two-byte UTF-8 sequences of U+0080..U+00FF become their single byte; anything else
// outside ASCII becomes '?'.
std::string utf8_to_latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[++i]);
            // The lead byte supplies the top two bits: ü is C3 BC, giving C0 | 3C = FC.
            out.push_back(static_cast<char>(((c & 0x03u) << 6) | (next & 0x3Fu)));
        } else {
            // Skips the remaining continuation bytes, so the three bytes of € give one '?' rather
            // than three.
            while (i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0u) == 0x80u)
                ++i;
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace

void TableWriter::bind(int position, const Value& value) {
    int rc = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(insert_, position);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(insert_, position, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(insert_, position, v);
            } else {
                // The bind call takes its length as an int; a longer text is reported through the
                // same rc check as a failed bind.
                if (v.size() > static_cast<std::size_t>(INT_MAX)) {
                    return SQLITE_TOOBIG;
                }
                // A null destructor is SQLITE_STATIC: the text is not copied, which is safe
                // because add() steps the statement before the viewed string can go away and
                // every row binds every column anew.
                const char* text = v.data() != nullptr ? v.data() : "";  // empty, not NULL
                if (has_non_ascii(v)) {
                    // The suite keeps single-byte text (interface widths count bytes): store
                    // the ISO 8859-1 form of the UTF-8 literals of the generator.
                    std::string latin1 = utf8_to_latin1(v);
                    // TRANSIENT makes SQLite copy the text, as latin1 is destroyed on return,
                    // before add() steps the statement.
                    return sqlite3_bind_text(insert_, position, latin1.data(),
                                             static_cast<int>(latin1.size()), SQLITE_TRANSIENT);
                }
                return sqlite3_bind_text(insert_, position, text, static_cast<int>(v.size()),
                                         nullptr);
            }
        },
        value.data());
    if (rc != SQLITE_OK) {
        // Uses the text for rc, since the SQLITE_TOOBIG returned above never reached the
        // connection and sqlite3_errmsg would not describe it.
        throw SqliteError("bind value " + std::to_string(position) + " for table " + name_ + ": " +
                          sqlite3_errstr(rc));
    }
}

}  // namespace zeklor::demo
