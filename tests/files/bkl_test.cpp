#include "files/bkl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "files/idn_bkl_clock.h"
#include "record_check.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::ColumnType;
using test::DbTest;
using test::Op;
using test::read_file;
using test::Row;
using test::TableColumn;
using test::Value;

// The values that add() inserts follow this column order.
const std::vector<TableColumn> kClassColumns{{"BKLASW"},
                                             {"BKLBKL"},
                                             {"BKLLIZ"},
                                             {"BKLMND"},
                                             {"BKLSTM", ColumnType::Integer},
                                             {"BKLGVO", ColumnType::DateTime},
                                             {"BKLGBI", ColumnType::DateTime}};

// Only the last field before the "x" varies in width, so a line has 69 bytes with a one-digit stm
// and 70 with two digits.
std::string bkl_line(std::string_view badge, std::string_view cls, std::string_view stm = "0",
                     std::string_view tenant = "00001") {
    std::string line;
    format_record(kBklLayout, {badge, cls, "00001", tenant, stm}, line);
    return line;
}

// The list row expected for an assignment inserted by add() with its default stm and tenant.
AswBklRecord record(std::string badge, std::string cls) {
    return {std::move(badge), std::move(cls), "00001", "00001", "0"};
}

class BklTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Built after the base SetUp because it takes ctx.db, and before the reset so that calls
        // made through it are not counted.
        clock.emplace(ctx.db);
        odbc.reset();  // count the calls of the export only
        suite->create_table("QVSYSTEM", "QVS301BKL", kClassColumns);
        ctx.state.target_path = (dir / "bkl.imp").string();
    }
    // An assignment valid from a year ago without end, unless said otherwise.
    void add(const std::string& badge, const std::string& cls, Value stm = "0",
             Value from = std::nullopt, Value until = std::nullopt, Value tenant = "00001") {
        // An empty "from" is replaced by the date a year ago, so add() cannot store a NULL start.
        // An empty "until" does stay NULL and means no end.
        suite->insert("QVSYSTEM", "QVS301BKL", kClassColumns,
                      {{badge, cls, "00001", tenant, stm, from ? from : clock->day(-365), until}});
    }
    std::string file() const { return read_file(ctx.state.target_path); }
    // The double slash is deliberate: the log messages are compared as text, and the export joins
    // directory and file name this way.
    std::string update_path() const { return dir.path().string() + "//aswbkl_upd.imp"; }
    // What the update writer composed for the job so far (under the temporary name until the
    // job has ended).
    std::string composed() const { return read_file(temporary_path(update_path())); }

    std::optional<test::DbClock> clock;
};

TEST_P(BklTest, WritesTodaysAssignmentsOrderedByBadgeAndClass) {
    add("B2", "07", "0", std::nullopt, clock->day(0));  // ends today: still counts
    add("B2", "03");
    add("B2", "03");                                                     // duplicate: once
    add("B1", "05  ", std::nullopt, std::nullopt, std::nullopt, "1  ");  // NULL, padded
    add("B1", "09", "0", std::nullopt, clock->day(-1));                  // ended yesterday
    add("B1", "11", "0", clock->day(1));                                 // starts tomorrow
    add("B1", "02", "1", clock->day(0));                                 // starts today
    add("B3", "04", "1234567");
    add("B3", "01", "12");
    add("B3", "06", "-2147483648");

    ASSERT_EQ(Fill_AswBkl(ctx), 0) << log_text();
    // Ten rows give seven lines: the duplicate B2/03 is merged, and B1/09 and B1/11 are not valid
    // today. The NULL stm comes out as "0", and the blanks behind class "05" and tenant "1" are
    // gone.
    EXPECT_EQ(file(), bkl_line("B1", "02", "1") + bkl_line("B1", "05", "0", "1") +
                          bkl_line("B2", "03") + bkl_line("B2", "07") + bkl_line("B3", "01", "12") +
                          bkl_line("B3", "04", "1234567") + bkl_line("B3", "06", "-2147483648"));
    // A class number of more than one digit moves the "x".
    EXPECT_EQ(bkl_line("B3", "01", "12").substr(65), "12x\r\n");
    EXPECT_TRUE(logged("Importdatei : " + ctx.state.target_path + " fuellen..."));
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_EQ(left_open(), 0u);
}

// The checker takes every record the writer makes, whatever the length of the class value's
// text, and none whose class value columns hold what the writer never writes there.
TEST_P(BklTest, CheckerTakesTheWritersRecordsAndNoneElse) {
    const std::string badge(48, 'B');
    const Value values[] = {"0", "9", "12", "-1", "2147483647", "-2147483648", std::nullopt};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        add(badge + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10), "12345",
            values[i]);
    }
    ASSERT_EQ(Fill_AswBkl(ctx), 0) << log_text();
    const std::string records = file();
    std::istringstream in(records);
    EXPECT_TRUE(check_records(in, kBklLayout).empty()) << records;

    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = records.find('\n', at)) != std::string::npos;
         at = end + 1) {
        lines.push_back(records.substr(at, end + 1 - at));
    }
    ASSERT_EQ(lines.size(), std::size(values));
    const std::string& twelve = lines[2];
    ASSERT_EQ(twelve.substr(65), "12x\r\n");  // the value's text takes its room, the x moves
    EXPECT_EQ(lines[5].size(), 65u + 11u + 3u);
    const std::string_view changed[] = {" 12", "12 ", "012",        "+12",         "",   "12x",
                                        " ",   "-0",  "2147483648", "-2147483649", "1 2"};
    for (std::string_view value : changed) {
        std::istringstream one(twelve.substr(0, 65) + std::string(value) + "x\r\n");
        EXPECT_EQ(check_records(one, kBklLayout).size(), 1u) << '"' << value << '"';
    }
}

TEST_P(BklTest, FullRunFailuresGiveTheirMessagesAndCodes) {
    struct Case {
        Op op;
        int nth;
        SQLRETURN rc;
        std::string message;
        bool closing;  // "Import ... fehlgeschlagen." follows
    };
    // The return code goes into the message as its number, so SQL_NEED_DATA shows as 99. Op::Fetch
    // counts calls and Op::FetchRow counts rows, so FetchRow 3 fails on B2's row after both B1
    // rows were delivered. A failed open ends without the closing message, a failed fetch logs it
    // as well.
    const Case cases[] = {
        {Op::AllocStmt, 1, SQL_ERROR, "Fehler in Fkt. SQLOpenAswBkl(). RC: -1", false},
        {Op::ExecDirect, 1, SQL_ERROR, "Fehler in Fkt. SQLOpenAswBkl(). RC: -1", false},
        {Op::ExecDirect, 1, SQL_NEED_DATA, "Fehler in Fkt. SQLOpenAswBkl(). RC: 99", false},
        {Op::Fetch, 1, SQL_ERROR, "Fehler in Fkt. SQLFetchAswBkl(). RC: -1", true},
        {Op::FetchRow, 3, SQL_ERROR, "Fehler in Fkt. SQLFetchAswBkl(). RC: -1", true},
        // The second fetch call, after the one rowset of all three rows.
        {Op::Fetch, 2, SQL_INVALID_HANDLE, "Fehler in Fkt. SQLFetchAswBkl(). RC: -2", true},
    };
    add("B1", "01");
    add("B1", "02");
    add("B2", "01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears the previous injection and restarts the counting, so that nth refers to this run
        // alone.
        odbc.reset();
        odbc.fail(c.op, c.nth, c.rc);
        // Without this, a message logged by an earlier case could satisfy the checks of this one.
        std::filesystem::remove(dir / "zeklor.log");
        EXPECT_EQ(Fill_AswBkl(ctx), 2);
        EXPECT_TRUE(logged(c.message)) << log_text();
        // Comparing with the flag also proves that the closing message is absent after a failed
        // open.
        EXPECT_EQ(logged("Import " + ctx.state.target_path + " fehlgeschlagen."), c.closing);
        // Rows delivered before the failure must not survive, neither under the final name nor
        // under the temporary one.
        EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(left_open(), 0u);
    }
}

TEST_P(BklTest, SelectiveCallsFillTheFileAndTheBadgeClassList) {
    add("B1", "02");
    add("B1", "01 ");
    add("B1", "03", "0", std::nullopt, clock->day(-1));  // ended yesterday
    add("B2", "07");
    add("B3", "04");
    add("B30", "05");  // a badge number that begins with another one
    ctx.state.target_path = dir.path().string();
    test::write_file(update_path(), "left over from an earlier run\r\n");
    AswBklList& list = ctx.state.badge_classes;

    EXPECT_EQ(Fill_AswBklUpd(ctx, "B1"), 0);
    EXPECT_FALSE(ctx.state.first_write[kAswBklUpdate]);
    EXPECT_EQ(list.rows(), (std::vector{record("B1", "01"), record("B1", "02")}));
    // The writer never empties the list: a second badge's rows go behind.
    EXPECT_EQ(Fill_AswBklUpd(ctx, "B2"), 0);
    EXPECT_EQ(list.rows(),
              (std::vector{record("B1", "01"), record("B1", "02"), record("B2", "07")}));
    // A badge without current assignments writes nothing and leaves the list alone.
    EXPECT_EQ(Fill_AswBklUpd(ctx, "B9"), 0);
    EXPECT_EQ(list.count(), 3u);
    // Emptied by the selective run between two badges: only the second one's rows.
    list.clear();
    EXPECT_EQ(Fill_AswBklUpd(ctx, "B3"), 0);
    EXPECT_EQ(list.rows(), std::vector{record("B3", "04")});

    EXPECT_EQ(composed(), bkl_line("B1", "01") + bkl_line("B1", "02") + bkl_line("B2", "07") +
                              bkl_line("B3", "04"));
    // The earlier run's file stays until the job's files are published.
    EXPECT_TRUE(std::filesystem::exists(update_path()));
    EXPECT_TRUE(logged("Importdatei : " + update_path() + " fuellen..."));
    EXPECT_TRUE(logged("Import " + update_path() + " fertig."));
    EXPECT_EQ(left_open(), 0u);
}

// A selective job's look-ahead gives each badge's class update what its own cursor gives:
// records, log, badge class list and result; a badge named twice, padded and lower-case keys,
// a badge without current assignments, a list that cannot grow after some rows; also when
// the block statement fails.
TEST_P(BklTest, SelectiveLookAheadAnswersAsEachBadgesOwnCursor) {
    add("B1", "02");
    add("B1", "01 ");
    add("b2  ", "07", "12");
    add("B3", "04", std::nullopt);
    add("B3", "03", "0", std::nullopt, clock->day(-1));  // ended yesterday
    add("B4", "01");
    add("B4", "02");
    add("B4", "03");
    ctx.state.target_path = dir.path().string();
    const std::vector<std::string> badges{"B1", "B2", "B9", "B3", "B1", "B4"};
    AswBklList& list = ctx.state.badge_classes;

    std::string files[3], logs[3];
    std::vector<std::vector<AswBklRecord>> lists[3];
    std::vector<int> results[3];
    for (int way = 0; way < 3; ++way) {  // own cursor, look-ahead, look-ahead failing
        SCOPED_TRACE(way);
        odbc.reset();
        if (way == 2) odbc.fail_block_lookups();
        ctx.state.first_write[kAswBklUpdate] = true;
        ctx.state.job_reads.clear();
        ctx.state.job_reads.active = way > 0;
        std::filesystem::remove(dir / "zeklor.log");
        read_class_block(ctx, badges);
        for (const std::string& badge : badges) {
            // The last badge's list may hold two rows only: the third cannot be had.
            list.set_slot_limit(badge == "B4" ? 2 : AswBklList::kUnlimited);
            results[way].push_back(Fill_AswBklUpd(ctx, badge));
            lists[way].push_back(list.rows());
            list.clear();
        }
        list.set_slot_limit(AswBklList::kUnlimited);
        files[way] = composed();
        logs[way] = test::without_stamps(log_text());
        if (way == 1) {  // the block, and B1's second call, whose rows the first one took
            EXPECT_EQ(odbc.calls(Op::ExecDirect), 2);
        }
        EXPECT_EQ(left_open(), 0u);
    }
    ctx.state.job_reads.clear();
    EXPECT_EQ(results[0], (std::vector<int>{0, 0, 0, 0, 0, 3}));
    EXPECT_TRUE(logged("Fehler Speicherallokierung in Fill_AswBklUpd()!"));
    EXPECT_EQ(std::count(files[0].begin(), files[0].end(), '\n'), 8);
    for (int way : {1, 2}) {
        EXPECT_EQ(files[way], files[0]) << way;
        EXPECT_EQ(logs[way], logs[0]) << way;
        EXPECT_EQ(lists[way], lists[0]) << way;
        EXPECT_EQ(results[way], results[0]) << way;
    }
}

TEST_P(BklTest, SelectiveFileThatCannotBeOpenedKeepsTheFlagSet) {
    add("B1", "01");
    ctx.state.target_path = (dir / "later").string();
    std::string path = ctx.state.target_path + "//aswbkl_upd.imp";

    EXPECT_EQ(Fill_AswBklUpd(ctx, "B1"), 1);
    EXPECT_TRUE(logged("Oeffnen der Datei " + path + " fehlgeschlagen"));
    EXPECT_TRUE(ctx.state.first_write[kAswBklUpdate]);
    EXPECT_EQ(ctx.state.badge_classes.count(), 0u);

    std::filesystem::create_directory(dir / "later");
    test::write_file(path, "left over\r\n");
    EXPECT_EQ(Fill_AswBklUpd(ctx, "B1"), 0);
    EXPECT_EQ(read_file(temporary_path(path)), bkl_line("B1", "01"));
    EXPECT_EQ(read_file(path), "left over\r\n");
    EXPECT_FALSE(ctx.state.first_write[kAswBklUpdate]);
}

TEST_P(BklTest, SelectiveFailuresGiveTheirMessagesAndCodes) {
    struct Case {
        Op op;
        int nth;
        std::size_t slot_limit;
        int result;
        std::string message;
        bool closing;  // "Import ... fehlgeschlagen." follows
        std::size_t records;
        std::size_t listed;  // rows in the list afterwards, behind the one left before
    };
    const Case cases[] = {
        {Op::AllocStmt, 1, AswBklList::kUnlimited, 2, "Fehler in Fkt. SQLOpenAswBkl_Sel(). RC: -1",
         false, 0, 1},
        {Op::ExecDirect, 1, AswBklList::kUnlimited, 2, "Fehler in Fkt. SQLOpenAswBkl_Sel(). RC: -1",
         false, 0, 1},
        {Op::FetchRow, 2, AswBklList::kUnlimited, 2, "Fehler in Fkt. SQLFetchAswBkl_Sel(). RC: -1",
         true, 1, 2},
        // The list cannot be grown: emptied, earlier rows too, and no closing message.
        {Op::Fetch, 99, 1, 3, "Fehler Speicherallokierung in Fill_AswBklUpd()!", false, 0, 0},
        {Op::Fetch, 99, 3, 3, "Fehler Speicherallokierung in Fill_AswBklUpd()!", false, 2, 0},
    };
    add("B1", "01");
    add("B1", "02");
    ctx.state.target_path = dir.path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        odbc.reset();
        odbc.fail(c.op, c.nth);
        AswBklList& list = ctx.state.badge_classes;
        list.clear();
        list.set_slot_limit(AswBklList::kUnlimited);
        ASSERT_TRUE(list.grow());  // a row left by an earlier call
        list.last() = record("B0", "09");
        list.set_slot_limit(c.slot_limit);
        ctx.state.first_write[kAswBklUpdate] = true;
        std::filesystem::remove(dir / "zeklor.log");

        EXPECT_EQ(Fill_AswBklUpd(ctx, "B1"), c.result);
        EXPECT_TRUE(logged(c.message)) << log_text();
        EXPECT_EQ(logged("Import " + update_path() + " fehlgeschlagen."), c.closing);
        EXPECT_FALSE(logged("Import " + update_path() + " fertig."));
        EXPECT_EQ(composed().size(), c.records * 69);
        EXPECT_EQ(list.count(), c.listed);
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(left_open(), 0u);
    }
    ctx.state.badge_classes.set_slot_limit(AswBklList::kUnlimited);
}

ZEKLOR_ON_EVERY_BACKEND(BklTest);

TEST(AswBklListTest, GrowsToItsSlotLimitAndGivesSlotsBack) {
    AswBklList list;
    list.set_slot_limit(2);
    EXPECT_TRUE(list.grow());
    EXPECT_TRUE(list.grow());
    // A refused grow leaves the two existing slots as they are.
    EXPECT_FALSE(list.grow());
    EXPECT_EQ(list.count(), 2u);
    list.give_back();
    list.give_back();
    list.give_back();  // not below empty
    EXPECT_EQ(list.count(), 0u);
}

}  // namespace
}  // namespace zeklor
