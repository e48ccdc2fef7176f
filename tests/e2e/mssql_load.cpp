// zeklor-mssql-load: copies a suite database of the embedded backend (a SQLite file, as the
// demo generator writes it) into a SQL Server data source, so that the SQL Server texts run on
// the same data. For the tests only.
//
//   zeklor-mssql-load SQLITE_FILE DSN USER PASSWORD [--indexes]
//
// Table "S.T" of the file becomes table S.T (schema S created when missing; a table of that
// name is dropped first). Column types: INTEGER becomes INT (BIGINT when a value needs it),
// REAL FLOAT, TEXT VARCHAR(400) (longer when a value needs it), except that a TEXT column
// whose every value is a moment of the embedded backend's form ("YYYY-MM-DD HH:MM:SS" or
// "YYYY-MM-DD", see docs/dialects.md) and which holds at least one becomes DATETIME. The
// values are sent as bound text, moments in a form SQL Server reads whatever the session's
// language ("YYYY-MM-DDTHH:MM:SS", "YYYYMMDD"). The text bytes go as they are stored; the
// data source's client character set must be the one they are stored in (ISO-8859-1).
// Without --indexes the copies have no index at all; with it, each index the file declares
// becomes an index of the same columns (one on rtrim(c), with or without its collation, one on
// c): the keys the embedded demo's schema gives its tables, and nothing more.
// Exit code 0, or 2 with a message.
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Value = std::optional<std::string>;

struct SourceColumn {
    std::string name;
    std::string declared;
    std::string sql_type;
    bool moment = false;
};

class Target {
  public:
    Target(const std::string& dsn, const std::string& user, const std::string& password) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        check(SQLConnect(dbc_, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS),
              SQL_HANDLE_DBC, dbc_, "connect to " + dsn);
    }
    ~Target() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Runs `sql` with the text values `values` bound to its markers.
    void run(const std::string& sql, const std::vector<Value>& values = {}) {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        std::vector<SQLLEN> indicators(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            indicators[i] = v ? static_cast<SQLLEN>(v->size()) : SQL_NULL_DATA;
            SQLULEN size = v && !v->empty() ? v->size() : 1;
            SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                             SQL_VARCHAR, size, 0, v ? const_cast<char*>(v->data()) : nullptr,
                             indicators[i] > 0 ? indicators[i] : 0, &indicators[i]);
        }
        SQLRETURN rc = SQLExecDirect(stmt, text(sql), SQL_NTS);
        try {
            check(rc, SQL_HANDLE_STMT, stmt, sql.substr(0, 200));
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

  private:
    static SQLCHAR* text(const std::string& s) {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
    }
    static void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
        if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
        throw std::runtime_error(what + ": " + reinterpret_cast<char*>(state) + " " +
                                 reinterpret_cast<char*>(message));
    }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

class Source {
  public:
    explicit Source(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~Source() { sqlite3_close(db_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::vector<std::vector<Value>> rows(const std::string& sql) const {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        std::vector<std::vector<Value>> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<Value> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    const auto* bytes = sqlite3_column_text(stmt, c);
                    row.emplace_back(
                        std::string(reinterpret_cast<const char*>(bytes),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A plain identifier, as every schema, table and column of the suite is.
const std::string& checked(const std::string& name) {
    static const std::regex plain("[A-Za-z_][A-Za-z0-9_]*");
    if (!std::regex_match(name, plain)) throw std::runtime_error("not a plain name: " + name);
    return name;
}

const std::regex kMoment(R"(\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?)");

std::vector<SourceColumn> columns_of(const Source& source, const std::string& table,
                                     const std::vector<std::vector<Value>>& rows) {
    std::vector<SourceColumn> columns;
    for (const auto& info : source.rows("PRAGMA table_info(" + quoted(table) + ")")) {
        columns.push_back({checked(info[1].value_or("")), info[2].value_or(""), "", false});
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SourceColumn& col = columns[c];
        std::size_t longest = 1;
        bool any = false, all_moments = true, big = false;
        for (const auto& row : rows) {
            if (!row[c]) continue;
            any = true;
            longest = std::max(longest, row[c]->size());
            all_moments = all_moments && std::regex_match(*row[c], kMoment);
            if (col.declared == "INTEGER") {
                long long v = std::stoll(*row[c]);
                big = big || v > INT32_MAX || v < INT32_MIN;
            }
        }
        if (col.declared == "INTEGER") {
            col.sql_type = big ? "BIGINT" : "INT";
        } else if (col.declared == "REAL") {
            col.sql_type = "FLOAT";
        } else if (any && all_moments) {
            col.sql_type = "DATETIME";
            col.moment = true;
        } else {
            col.sql_type = longest <= 400    ? "VARCHAR(400)"
                           : longest <= 8000 ? "VARCHAR(" + std::to_string(longest) + ")"
                                             : "VARCHAR(MAX)";
        }
    }
    return columns;
}

// A moment in a form SQL Server reads the same under every language setting.
std::string moment_text(std::string v) {
    if (v.size() == 10) return v.substr(0, 4) + v.substr(5, 2) + v.substr(8, 2);
    v[10] = 'T';
    return v;
}

void copy_table(const Source& source, Target& target, const std::string& table) {
    std::size_t dot = table.find('.');
    if (dot == std::string::npos) throw std::runtime_error("table without schema: " + table);
    const std::string schema = checked(table.substr(0, dot));
    const std::string name = schema + "." + checked(table.substr(dot + 1));

    auto rows = source.rows("SELECT * FROM " + quoted(table));
    auto columns = columns_of(source, table, rows);
    target.run("IF SCHEMA_ID('" + schema + "') IS NULL EXEC('CREATE SCHEMA " + schema + "')");
    target.run("DROP TABLE IF EXISTS " + name);
    std::string create = "CREATE TABLE " + name + " (";
    std::string insert = "INSERT INTO " + name + " (";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        create += (c > 0 ? ", " : "") + columns[c].name + " " + columns[c].sql_type;
        insert += (c > 0 ? ", " : "") + columns[c].name;
    }
    target.run(create + ")");
    insert += ") VALUES ";

    // Many rows a statement, within SQL Server's 2100 parameters and 1000 rows.
    const std::size_t per_statement =
        std::max<std::size_t>(1, std::min<std::size_t>(1000, 2000 / columns.size()));
    for (std::size_t first = 0; first < rows.size(); first += per_statement) {
        std::size_t count = std::min(per_statement, rows.size() - first);
        std::string sql = insert;
        std::vector<Value> values;
        for (std::size_t r = first; r < first + count; ++r) {
            sql += r > first ? ", (" : "(";
            for (std::size_t c = 0; c < columns.size(); ++c) {
                sql += c > 0 ? ", ?" : "?";
                Value v = rows[r][c];
                if (v && columns[c].moment) v = moment_text(*v);
                values.push_back(std::move(v));
            }
            sql += ")";
        }
        target.run(sql, values);
    }
}

// The indexes the file declares on `table`, each on the columns it names.
void copy_indexes(const Source& source, Target& target, const std::string& table) {
    const std::string name = checked(table.substr(0, table.find('.'))) + "." +
                             checked(table.substr(table.find('.') + 1));
    static const std::regex column(R"(^\s*(?:rtrim\()?\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)?)"
                                   R"((?:\s+COLLATE\s+NOCASE)?\s*$)",
                                   std::regex::icase);
    std::string literal = "'";
    for (char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    int number = 0;
    for (const auto& index : source.rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                                         "sql IS NOT NULL AND tbl_name = " +
                                         literal + " ORDER BY rowid")) {
        const std::string sql = index[0].value_or("");
        const std::size_t open = sql.find('(', sql.find(" ON "));
        const std::size_t close = sql.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close <= open) {
            throw std::runtime_error("index of an unknown form: " + sql);
        }
        std::string columns, part;
        std::string list = sql.substr(open + 1, close - open - 1);
        // The columns, split at the commas outside parentheses.
        int depth = 0;
        list += ',';
        for (char c : list) {
            if (c == ',' && depth == 0) {
                std::smatch m;
                if (!std::regex_match(part, m, column)) {
                    throw std::runtime_error("index column of an unknown form: " + sql);
                }
                columns += (columns.empty() ? "" : ", ") + m[1].str();
                part.clear();
                continue;
            }
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            part += c;
        }
        target.run("CREATE INDEX ix" + std::to_string(++number) + " ON " + name + " (" + columns +
                   ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool indexes = argc == 6 && std::strcmp(argv[5], "--indexes") == 0;
    if (argc != 5 && !indexes) {
        std::fprintf(stderr,
                     "usage: zeklor-mssql-load SQLITE_FILE DSN USER PASSWORD [--indexes]\n");
        return 2;
    }
    try {
        Source source(argv[1]);
        Target target(argv[2], argv[3], argv[4]);
        auto tables = source.rows(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
            "ORDER BY rowid");
        for (const auto& t : tables) {
            copy_table(source, target, *t[0]);
            if (indexes) copy_indexes(source, target, *t[0]);
        }
        std::printf("%zu tables copied to %s\n", tables.size(), argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeklor-mssql-load: %s\n", e.what());
        return 2;
    }
    return 0;
}
