/*
 * Gives a test a database reached through ODBC and hides the differences between SQLite and SQL
 * Server in type names, table names and connection setup. process_data_sources() settles the
 * data-source file once per process; each SuiteDb then holds one connection, on which exec() and
 * insert() use a statement handle per call. Failed return codes passed to check() become
 * exceptions. Transaction objects share a counter in the SuiteDb, so that only the outermost one
 * sends BEGIN and COMMIT or ROLLBACK.
 */
#include "support/suite_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "support/process.h"
#include "util/sanitizer.h"

namespace zeklor::test {

namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The empty result for Untyped on SQLite makes create_table() declare the column by its name
// alone.
std::string sql_type(ColumnType type, Dialect dialect) {
    bool lite = dialect == Dialect::Sqlite;
    switch (type) {
        case ColumnType::Text:
            return lite ? "TEXT" : "VARCHAR(400)";
        case ColumnType::Integer:
            return lite ? "INTEGER" : "INT";
        case ColumnType::Real:
            return lite ? "REAL" : "FLOAT";
        case ColumnType::DateTime:
            return lite ? "TEXT" : "DATETIME";
        case ColumnType::Untyped:
            return lite ? "" : "VARCHAR(400)";
    }
    return "TEXT";
}

SQLCHAR* sql_text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

}  // namespace

std::vector<Backend> test_backends() {
    std::vector<Backend> backends{{"sqlite", Dialect::Sqlite, "zeklor_test", "", ""}};
    std::string dsn = env_or_empty("ZEKLOR_TEST_MSSQL_DSN");
    if (!dsn.empty()) {
        backends.push_back({"mssql", Dialect::SqlServer, dsn,
                            env_or_empty("ZEKLOR_TEST_MSSQL_USER"),
                            env_or_empty("ZEKLOR_TEST_MSSQL_PASSWORD")});
    }
    return backends;
}

std::string backend_name(const Backend& backend) {
    return backend.name;
}

// With ZEKLOR_TEST_ODBC_DIR set, only the path is formed: nothing is written and ODBCINI stays as
// it is. Otherwise the static TempDir keeps the directory until the process exits, and the
// initializer of `ini` writes the file before it sets ODBCINI.
const std::filesystem::path& process_data_sources() {
    static const std::string given = env_or_empty("ZEKLOR_TEST_ODBC_DIR");
    if (!given.empty()) {
        static const std::filesystem::path ini = std::filesystem::path(given) / "odbc.ini";
        return ini;
    }
    static const TempDir dir;
    static const std::filesystem::path ini = [] {
        std::filesystem::path file = dir / "odbc.ini";
        write_file(file, "[zeklor_test]\nDriver=SQLite3\nDatabase=" + (dir / "suite.db").string() +
                             "\nStepAPI=1\n\n[zeklor_demo]\nDriver=SQLite3\nDatabase=" +
                             (dir / "demo.db").string() + "\nStepAPI=1\nNoCreat=1\n");
        set_environment("ODBCINI", file.string());
        return file;
    }();
    return ini;
}

// For SQLite, process_data_sources() runs before the first ODBC call here, so ODBCINI is set when
// the driver manager looks up the name. Two SQLite instances must not live at once, since the
// second removes the file of the first.
SuiteDb::SuiteDb(const Backend& backend) : backend_(backend) {
    if (backend_.dialect == Dialect::Sqlite) {
        // A fresh database for every test, at the path the data source names.
        std::filesystem::remove(process_data_sources().parent_path() / "suite.db");
    }
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version has to be set before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    ZEKLOR_IGNORE_DRIVER_ALLOCATIONS;
    check(SQLConnect(dbc_, sql_text(backend_.dsn), SQL_NTS, sql_text(backend_.user), SQL_NTS,
                     sql_text(backend_.password), SQL_NTS),
          SQL_HANDLE_DBC, dbc_, "connect to " + backend_.dsn);
}

SuiteDb::~SuiteDb() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// SQL_NO_DATA passes because ODBC 3 returns it for an UPDATE or DELETE that touches no row. Only
// the first diagnostic record is read, and it belongs to the handle, so callers must check before
// they free it.
void SuiteDb::check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    throw std::runtime_error(what + ": " + reinterpret_cast<char*>(state) + " " +
                             reinterpret_cast<char*>(message));
}

std::string SuiteDb::table_name(std::string_view schema, std::string_view table) const {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary.
    std::string name;
    // On SQLite "QVSYSTEM.QVS112MND" is one quoted name with a dot in it; unquoted, the part
    // before the dot would be taken for an attached database. SQL Server reads it as schema and
    // table.
    const bool quoted = backend_.dialect == Dialect::Sqlite;
    if (quoted) name += '"';
    name.append(schema).append(".").append(table);
    if (quoted) name += '"';
    return name;
}

void SuiteDb::exec(const std::string& sql) {
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, sql_text(sql), SQL_NTS);
    try {
        check(rc, SQL_HANDLE_STMT, stmt, sql);
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void SuiteDb::create_table(std::string_view schema, std::string_view table,
                           const std::vector<TableColumn>& columns) {
    std::string name = table_name(schema, table);
    if (backend_.dialect == Dialect::SqlServer) {
        std::string s(schema);
        // CREATE SCHEMA must be the first statement of its batch, hence the inner EXEC.
        exec("IF SCHEMA_ID('" + s + "') IS NULL EXEC('CREATE SCHEMA " + s + "')");
    }
    exec("DROP TABLE IF EXISTS " + name);
    std::string sql = "CREATE TABLE " + name + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += columns[i].name;
        const std::string type = sql_type(columns[i].type, backend_.dialect);
        if (!type.empty()) sql += " " + type;
    }
    exec(sql + ")");
}

SuiteDb::Transaction::Transaction(SuiteDb& db) : db_(db), exceptions_(std::uncaught_exceptions()) {
    // An insert() inside an open Transaction takes the count from 1 to 2 and back to 1, and sends
    // neither BEGIN nor COMMIT.
    if (db_.open_transactions_++ == 0) db_.exec("BEGIN TRANSACTION");
}

SuiteDb::Transaction::~Transaction() {
    if (!open_) return;
    // More exceptions in flight than at construction means that one is leaving this scope. Testing
    // for any exception at all would also roll back a Transaction that begins and ends normally in
    // a destructor during unwinding.
    const bool failed = std::uncaught_exceptions() > exceptions_;
    try {
        end(!failed);
    } catch (const std::exception& e) {
        if (!failed) ADD_FAILURE() << e.what();  // a destructor must not throw
    }
}

void SuiteDb::Transaction::commit() {
    if (open_) end(true);
}

void SuiteDb::Transaction::end(bool commit) {
    // Cleared first, so that the destructor does not end the transaction a second time when exec()
    // throws.
    open_ = false;
    if (--db_.open_transactions_ > 0) return;
    db_.exec(commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION");
}

void SuiteDb::insert(std::string_view schema, std::string_view table,
                     const std::vector<TableColumn>& columns, const std::vector<Row>& rows) {
    std::string sql = "INSERT INTO " + table_name(schema, table) + " (";
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i > 0 ? ", " : "") + columns[i].name;
        markers += i > 0 ? ", ?" : "?";
    }
    sql += ") VALUES (" + markers + ")";
    // Declared outside the try block, so on either path the statement handle is freed before the
    // destructor commits or rolls back.
    Transaction transaction(*this);
    SQLHSTMT stmt = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    try {
        check(SQLPrepare(stmt, sql_text(sql), SQL_NTS), SQL_HANDLE_STMT, stmt, sql);
        // SQLBindParameter keeps only addresses, which SQLExecute reads later: the vector is sized
        // once and must not grow, and the values themselves stay in `rows`.
        std::vector<SQLLEN> indicators(columns.size());
        for (const Row& row : rows) {
            if (row.size() != columns.size()) throw std::logic_error("row width for " + sql);
            for (std::size_t i = 0; i < row.size(); ++i) {
                const Value& v = row[i];
                // "abc" gives indicator 3 and size 3, an empty text 0 and 1, NULL gives
                // SQL_NULL_DATA and 1, so the column size passed is never 0.
                indicators[i] = v ? static_cast<SQLLEN>(v->size()) : SQL_NULL_DATA;
                SQLULEN size = v && !v->empty() ? v->size() : 1;
                SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                 SQL_C_CHAR, SQL_VARCHAR, size, 0,
                                 v ? const_cast<char*>(v->data()) : nullptr,
                                 indicators[i] > 0 ? indicators[i] : 0, &indicators[i]);
            }
            check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, sql);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

const std::vector<TableColumn>& SuiteDb::tenant_columns() {
    // Rows given to create_tenant_table() hold nine values in this order; columns without a type
    // here are Text.
    static const std::vector<TableColumn> columns{{"MNDLIZ"},
                                                  {"MNDNUM"},
                                                  {"MNDNA1"},
                                                  {"MNDSTA", ColumnType::Integer},
                                                  {"MNDDAT", ColumnType::DateTime},
                                                  {"MNDERF"},
                                                  {"MNDKON", ColumnType::Integer},
                                                  {"MNDSCH"},
                                                  {"MNDSTO"}};
    return columns;
}

void SuiteDb::create_tenant_table(const std::vector<Row>& rows) {
    create_table("QVSYSTEM", "QVS112MND", tenant_columns());
    insert("QVSYSTEM", "QVS112MND", tenant_columns(), rows);
}

}  // namespace zeklor::test
