// A suite database for database tests: a fresh SQLite file behind a DSN of its own, or,
// when ZEKLOR_TEST_MSSQL_DSN names one, a SQL Server data source. Tables are declared once
// and created in the dialect of the backend; rows are inserted with bound values.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "db/session.h"
#include "platform/odbc.h"
#include "support/temp_dir.h"

namespace zeklor::test {

struct Backend {
    std::string name;  // "sqlite" or "mssql", used in test names
    Dialect dialect;
    std::string dsn;
    std::string user;
    std::string password;
};

// SQLite always; SQL Server too when ZEKLOR_TEST_MSSQL_DSN is set (with
// ZEKLOR_TEST_MSSQL_USER and ZEKLOR_TEST_MSSQL_PASSWORD for its login).
std::vector<Backend> test_backends();
std::string backend_name(const Backend& backend);
inline void PrintTo(const Backend& backend, std::ostream* os) {
    *os << backend.name;
}

// Untyped: a SQLite column declared without a type (it keeps each value as it was given);
// on SQL Server a text column.
enum class ColumnType { Text, Integer, Real, DateTime, Untyped };

struct TableColumn {
    std::string name;
    ColumnType type = ColumnType::Text;
};

using Value = std::optional<std::string>;  // nullopt is NULL
using Row = std::vector<Value>;

// The data source file of this test process: it names "zeklor_test" (the SuiteDb of the
// running test) and "zeklor_demo" (a demo suite database), each at a fixed path in a
// directory of the process. ODBCINI points at it from the first use on and never changes:
// the driver manager keeps what it read of the file.
// Under Wine the driver manager reads ODBCINI only as it was when the process started: the
// test runner then prepares the file and names its directory in ZEKLOR_TEST_ODBC_DIR.
const std::filesystem::path& process_data_sources();

class SuiteDb {
  public:
    explicit SuiteDb(const Backend& backend);
    ~SuiteDb();
    SuiteDb(const SuiteDb&) = delete;
    SuiteDb& operator=(const SuiteDb&) = delete;

    const Backend& backend() const { return backend_; }

    // Drops and creates table `schema.table`.
    void create_table(std::string_view schema, std::string_view table,
                      const std::vector<TableColumn>& columns);
    // Inserts `rows` with bound values, all in one transaction (or in the one begun by a
    // Transaction that is open).
    void insert(std::string_view schema, std::string_view table,
                const std::vector<TableColumn>& columns, const std::vector<Row>& rows);

    // While one is open, every insert goes into one transaction, committed when the
    // outermost one commits or ends (a test's many small inserts, one commit); rolled back
    // when it ends by an exception.
    class Transaction {
      public:
        explicit Transaction(SuiteDb& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

      private:
        void end(bool commit);
        SuiteDb& db_;
        int exceptions_;
        bool open_ = true;
    };
    // Runs a statement of the test itself (not of the tool); throws on failure.
    void exec(const std::string& sql);

    // The tenant table and the product version table with the columns the tool reads.
    static const std::vector<TableColumn>& tenant_columns();
    void create_tenant_table(const std::vector<Row>& rows);

  private:
    std::string table_name(std::string_view schema, std::string_view table) const;
    void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what);

    Backend backend_;
    int open_transactions_ = 0;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

}  // namespace zeklor::test
