// Block fetches as each backend's driver serves them (on the T-SQL engine of the tests:
// as its adapter serves them, which must be the same): a rowset of several rows bound column
// by column, with row status and rows fetched, cut text and NULL, while a second statement
// of the connection runs between two blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/odbc.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;

class RowsetFetchTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        suite->create_table("MANDANT1", "BLOCKS", columns);
        suite->insert("MANDANT1", "BLOCKS", columns,
                      {{"1", "a"},
                       {"2", "bb"},
                       {"3", "ccc"},
                       {"4", "dddd"},
                       {"5", std::nullopt},
                       {"6", "f"},
                       {"7", "g"}});
    }
    void TearDown() override {
        for (SQLHSTMT s : {block, other}) {
            if (s != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, s);
        }
        DbTest::TearDown();
    }
    SQLHSTMT statement(bool lock) {
        SQLHSTMT s = nullptr;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, ctx.db.connection(), &s)));
        if (lock) {
            SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, attr(SQL_CONCUR_LOCK), SQL_IS_INTEGER);
        }
        return s;
    }
    static SQLPOINTER attr(SQLULEN value) {
        return reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value));
    }
    std::string text(const char* sql_server, const char* sqlite) const {
        return GetParam().dialect == Dialect::Sqlite ? sqlite : sql_server;
    }
    std::string state_of(SQLHSTMT s) {
        SQLCHAR sql_state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512] = {};
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, s, 1, sql_state, &native, message, sizeof message, &length);
        return reinterpret_cast<char*>(sql_state);
    }

    const std::vector<test::TableColumn> columns{{"NR", ColumnType::Integer}, {"NAME"}};
    SQLHSTMT block = nullptr;
    SQLHSTMT other = nullptr;
};

TEST_P(RowsetFetchTest, ColumnWiseBlocksWithStatusCutTextAndNull) {
    constexpr SQLULEN kRows = 3;
    constexpr SQLLEN kCapacity = 4;  // "dddd" does not fit
    std::array<std::int32_t, kRows> numbers{};
    std::array<char, kRows * kCapacity> names{};
    std::array<SQLLEN, kRows> number_lengths{}, name_lengths{};
    std::array<SQLUSMALLINT, kRows> status{};
    SQLULEN fetched = 99;

    block = statement(true);
    SQLSetStmtAttr(block, SQL_ATTR_ROW_BIND_TYPE, attr(SQL_BIND_BY_COLUMN), SQL_IS_INTEGER);
    SQLSetStmtAttr(block, SQL_ATTR_ROW_ARRAY_SIZE, attr(kRows), SQL_IS_INTEGER);
    SQLSetStmtAttr(block, SQL_ATTR_ROW_STATUS_PTR, status.data(), SQL_IS_POINTER);
    SQLSetStmtAttr(block, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, SQL_IS_POINTER);
    std::string sql = text("SELECT NR, NAME FROM MANDANT1.BLOCKS ORDER BY NR",
                           R"(SELECT NR, NAME FROM "MANDANT1.BLOCKS" ORDER BY NR)");
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(block, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)));
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLBindCol(block, 1, SQL_C_SLONG, numbers.data(), 0, number_lengths.data())));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindCol(block, 2, SQL_C_CHAR, names.data(), kCapacity, name_lengths.data())));
    auto name = [&](std::size_t row) { return std::string(names.data() + row * kCapacity); };

    ASSERT_EQ(SQLFetch(block), SQL_SUCCESS);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(numbers, (std::array<std::int32_t, kRows>{1, 2, 3}));
    EXPECT_EQ(name(0) + "|" + name(1) + "|" + name(2), "a|bb|ccc");
    EXPECT_EQ(name_lengths, (std::array<SQLLEN, kRows>{1, 2, 3}));
    EXPECT_EQ(status,
              (std::array<SQLUSMALLINT, kRows>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS}));

    // Another statement of the connection runs between two blocks, as a lookup does.
    other = statement(false);
    std::string count =
        text("SELECT COUNT(*) FROM MANDANT1.BLOCKS", R"(SELECT COUNT(*) FROM "MANDANT1.BLOCKS")");
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(other, reinterpret_cast<SQLCHAR*>(count.data()), SQL_NTS)));
    std::int32_t rows = 0;
    SQLLEN rows_length = 0;
    SQLBindCol(other, 1, SQL_C_SLONG, &rows, 0, &rows_length);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(other)));
    EXPECT_EQ(rows, 7);
    SQLFreeStmt(other, SQL_CLOSE);

    // The cut text: the block succeeds with information, the row says so, the length is whole.
    ASSERT_EQ(SQLFetch(block), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state_of(block), "01004");
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(numbers, (std::array<std::int32_t, kRows>{4, 5, 6}));
    EXPECT_EQ(name(0), "ddd");
    EXPECT_EQ(name(2), "f");
    EXPECT_EQ(name_lengths, (std::array<SQLLEN, kRows>{4, SQL_NULL_DATA, 1}));
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS_WITH_INFO);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[2], SQL_ROW_SUCCESS);

    // The last block holds one row; the rest of the status array says there is none.
    ASSERT_EQ(SQLFetch(block), SQL_SUCCESS);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(numbers[0], 7);
    EXPECT_EQ(name(0), "g");
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(status[2], SQL_ROW_NOROW);

    EXPECT_EQ(SQLFetch(block), SQL_NO_DATA);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(block, SQL_CLOSE)));
}

ZEKLOR_ON_EVERY_BACKEND(RowsetFetchTest);

}  // namespace
}  // namespace zeklor
