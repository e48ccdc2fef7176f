#include "files/mnd.h"

#include <gtest/gtest.h>

#include "support/db_test.h"

namespace zeklor {
namespace {

using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;

// Name and date are of type Value so that a test can pass null. Licence and schema are the same in
// all rows, which lets two calls with equal arguments produce a true duplicate.
Row tenant_row(const char* number, test::Value name, test::Value date, const char* kon = "0") {
    return {"00001", number, name, "0", date, "admin", kon, "MANDANT1", "10115"};
}

std::string mnd_line(std::string_view licence, std::string_view number, std::string_view name,
                     std::string_view status, std::string_view time, std::string_view by) {
    std::string line;
    format_record(kMndLayout, {licence, number, name, status, time, by}, line);
    return line;
}

class MndTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ctx.state.target_path = (dir / "mnd.imp").string();
    }
    std::string file() const { return read_file(ctx.state.target_path); }
};

TEST_P(MndTest, WritesOneRecordPerDistinctTenantRow) {
    std::string long_name(60, 'N');
    suite->create_tenant_table({
        tenant_row("00001", "Stadtwerke Nord", "2023-07-04 09:05:01"),
        tenant_row("00001", "Stadtwerke Nord", "2023-07-04 09:05:01"),  // duplicate
        tenant_row("00002", long_name, std::nullopt, "1"),  // listed whatever MNDKON says
    });
    ASSERT_EQ(Fill_MNDSTAMM(ctx), 0);
    std::string expected =
        mnd_line("00001", "00001", "Stadtwerke Nord", "0", "20230704090501", "admin") +
        mnd_line("00001", "00002", std::string(50, 'N'), "0", "", "admin");
    std::string actual = file();
    // The query names no order: compare as a set of lines.
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_NE(actual.find(expected.substr(0, 132)), std::string::npos);
    EXPECT_NE(actual.find(expected.substr(132)), std::string::npos);
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(odbc.open_statements(), 0u);
}

TEST_P(MndTest, DateAloneIsItsMidnight) {
    suite->create_tenant_table({tenant_row("00001", "A", "2024-02-29")});
    ASSERT_EQ(Fill_MNDSTAMM(ctx), 0);
    // The six zeros are not added by mnd_change_time, which returns 20230704 for a date alone in
    // the last test.
    EXPECT_EQ(file(), mnd_line("00001", "00001", "A", "0", "20240229000000", "admin"));
}

TEST_P(MndTest, NoRowsGiveAnEmptyFileThatReplacesTheOldOne) {
    suite->create_tenant_table({});
    test::write_file(ctx.state.target_path, "left over from yesterday\r\n");
    ASSERT_EQ(Fill_MNDSTAMM(ctx), 0);
    EXPECT_EQ(file(), "");
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
}

TEST_P(MndTest, FailuresGiveTheirMessagesAndCodes) {
    struct Case {
        Op op;
        int nth;
        int result;
        std::string message;
        bool closing;  // "Import ... fehlgeschlagen." follows
    };
    const Case cases[] = {
        {Op::AllocStmt, 1, 2, "Fehler in Fkt. SQLOpen112Mnd(). RC: -1", false},
        {Op::ExecDirect, 1, 2, "Fehler in Fkt. SQLOpen112Mnd(). RC: -1", false},
        {Op::Fetch, 1, 2, "Fehler in Fkt. SQLFetch112Mnd(). RC: -1", true},
        {Op::FetchRow, 3, 2, "Fehler in Fkt. SQLFetch112Mnd(). RC: -1", true},
        {Op::Fetch, 2, 2, "Fehler in Fkt. SQLFetch112Mnd(). RC: -1", true},
    };
    suite->create_tenant_table({tenant_row("00001", "A", std::nullopt),
                                tenant_row("00002", "B", std::nullopt),
                                tenant_row("00003", "C", std::nullopt)});
    for (const Case& c : cases) {
        odbc.reset();
        odbc.fail(c.op, c.nth);
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(Fill_MNDSTAMM(ctx), c.result);
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(odbc.open_statements(), 0u);
    }
}

ZEKLOR_ON_EVERY_BACKEND(MndTest);

TEST(MndChangeTimeTest, PiecesAreTakenAsFarAsTheTextReaches) {
    struct Case {
        std::string_view text, time;
    };
    // The text is cut by position and never padded: 2023-07-04 09:0 gives 20230704, then 09, then
    // the single 0 of the minutes. Empty text stays empty.
    for (Case c : {Case{"2023-07-04 09:05:01", "20230704090501"}, Case{"", ""},
                   Case{"2023-07-04", "20230704"}, Case{"2023-07-04 09:0", "20230704090"},
                   Case{"2023-0", "20230"}}) {
        EXPECT_EQ(mnd_change_time(c.text), c.time) << c.text;
    }
}

}  // namespace
}  // namespace zeklor
