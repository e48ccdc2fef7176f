/*
 * Runs ReadPraemien, FindPraemie and release over small files in a temporary folder and compares
 * the table as "pnr|text" strings. The fixture's load writes a file, reads it into the shared
 * table and flattens the entries; the log lies in the same folder, so a test can also check what
 * was reported. The lookup and release tests work on the table that load has just filled.
 */
#include "balance/bonus.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

class BonusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
    }

    // Reads `content` as the bonus file: "pnr|text" per entry.
    std::vector<std::string> load(const std::string& content, bool& loaded) {
        // Each call overwrites the same file and reads into the same table, so the case loop below
        // also shows that a read replaces the earlier entries and does not append to them.
        test::write_file(dir / "PraemienZUNB.txt", content);
        loaded = ReadPraemien(table, log, real_file_system(), dir / "PraemienZUNB.txt");
        std::vector<std::string> entries;
        for (const BonusEntry& entry : table.entries) {
            entries.push_back(entry.personnel_number + "|" + entry.text);
        }
        return entries;
    }
    std::string log_text() const { return test::read_file(dir / "zeklor.log"); }

    // Declared before the log: members are destroyed in reverse order, so the folder outlives the
    // log whose files lie in it.
    test::TempDir dir;
    bool debug = false;
    RunLog log{debug, real_file_system()};
    BonusTable table;
};

TEST_F(BonusTest, ReadsOneEntryPerLine) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> entries;
    };
    // Each value is right-aligned in five places before its "%". So 123.456 keeps its last five
    // characters and becomes 3,456, while a missing value leaves five blanks.
    const Case cases[] = {
        {"point becomes comma", "4711 12.5 98\n", {"4711|ZG  12,5%  ZK    98%"}},
        {"leading zeros dropped, a lone 0 empty", "4711 007.25 0\n", {"4711|ZG  7,25%  ZK      %"}},
        {"a zero before the point stays", "4711 0.5 00.75\n", {"4711|ZG   0,5%  ZK  0,75%"}},
        {"zeros inside stay", "4711 100 10.05\n", {"4711|ZG   100%  ZK 10,05%"}},
        {"the last five characters", "4711 123.456 98765432\n", {"4711|ZG 3,456%  ZK 65432%"}},
        {"several spaces, further columns ignored",
         "4711   12   34  56 78\n",
         {"4711|ZG    12%  ZK    34%"}},
        {"one leading space", " 4711 1 2\n", {"4711|ZG     1%  ZK     2%"}},
        {"two leading spaces shift the columns", "  4711 1 2\n", {"|ZG  4711%  ZK     1%"}},
        {"a tab is no separator", "4711\t1 2\n", {"4711\t1|ZG     2%  ZK      %"}},
        {"personnel number copied unchanged", "A0.1 5 6\n", {"A0.1|ZG     5%  ZK     6%"}},
        {"a blank line is an entry",
         "4711 1 2\n\n",
         {"4711|ZG     1%  ZK     2%", "|ZG      %  ZK      %"}},
        {"CR LF line ends",
         "4711 1 2\r\n4712 3 4\r\n",
         {"4711|ZG     1%  ZK     2%", "4712|ZG     3%  ZK     4%"}},
        {"a line ends at a carriage return", "4711 1 2\r9 9\n", {"4711|ZG     1%  ZK     2%"}},
        {"a personnel number longer than 8 stays whole",
         "123456789 1 2\n",
         {"123456789|ZG     1%  ZK     2%"}},
        // The end of the file ends the last line as a line feed would: a last 0 is dropped
        // there too.
        {"last line without line feed", "4711 12.5 0", {"4711|ZG  12,5%  ZK      %"}},
        {"last line without line feed, value kept", "4711 12.5 98", {"4711|ZG  12,5%  ZK    98%"}},
        // A read takes 49 characters; the rest of a longer line is a line of its own, and a
        // zero that is the last character read is kept.
        {"a long line is split",
         "4711 1" + std::string(42, ' ') + "0 9\n",
         {"4711|ZG     1%  ZK     0%", "9|ZG      %  ZK      %"}},
    };
    for (const Case& c : cases) {
        bool loaded = false;
        EXPECT_EQ(load(c.content, loaded), c.entries) << c.what;
        EXPECT_TRUE(loaded) << c.what;
    }
    // One log serves all cases, so this single check covers them all: even odd lines are read
    // without a message.
    EXPECT_EQ(log_text(), "");
}

// An empty file is a successful read without entries, which keeps it apart from a missing file.
TEST_F(BonusTest, EmptyFileLoadsAnEmptyTable) {
    bool loaded = false;
    EXPECT_TRUE(load("", loaded).empty());
    EXPECT_TRUE(loaded);
    EXPECT_EQ(log_text(), "");
}

TEST_F(BonusTest, MissingFileIsLoggedAndLeavesNoTable) {
    bool loaded = false;
    // Filled first, so that the failed read has entries to clear; on a new table the check for
    // emptiness would prove nothing.
    load("4711 1 2\n", loaded);
    ASSERT_FALSE(table.empty());
    EXPECT_FALSE(ReadPraemien(table, log, real_file_system(), dir / "missing.txt"));
    EXPECT_TRUE(table.empty());
    EXPECT_NE(log_text().find(" Oeffnen der Praemiensystemdatei ist fehlgeschlagen\r\n"),
              std::string::npos);
}

TEST_F(BonusTest, FindPraemieTakesTheFirstExactMatch) {
    bool loaded = false;
    load("4711 1 2\n4711 3 4\n0815 5 6\n", loaded);
    struct Case {
        std::string_view personnel_number;
        std::string_view f10;
    };
    for (Case c : {Case{"4711", "ZG     1%  ZK     2%"}, Case{"0815", "ZG     5%  ZK     6%"},
                   Case{"815", "map text"}, Case{"4711 ", "map text"}, Case{"", "map text"}}) {
        SaldRecord record;
        // Stands for a text already in the field: a match overwrites it, a miss leaves it. Neither
        // "815" for 0815 nor "4711 " with its blank is a match.
        record[kSaldF10] = "map text";
        FindPraemie(table, c.personnel_number, record);
        EXPECT_EQ(record[kSaldF10], c.f10) << c.personnel_number;
    }
}

TEST_F(BonusTest, ReleaseEmptiesTheTable) {
    bool loaded = false;
    load("4711 1 2\n", loaded);
    table.release();
    EXPECT_TRUE(table.empty());
    // Clearing a vector keeps its memory; the capacity of 0 shows that release gives that back
    // too.
    EXPECT_EQ(table.entries.capacity(), 0u);
}

// The path is relative, so the file found depends on the working directory of the process.
TEST(BonusFilePathTest, LiesInTheTransferFolderTwoLevelsUp) {
    EXPECT_EQ(bonus_file_path(), std::filesystem::path("../../transfer/ZUNB/PraemienZUNB.txt"));
}

}  // namespace
}  // namespace zeklor
