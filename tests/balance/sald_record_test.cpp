/*
 * Writes one record through Write_Sald and checks the line column by column against the fixed
 * layout: 431 columns of fields, then x, carriage return and line feed. A second test checks that
 * reset brings a used record back to the defaults of a new one.
 */
#include "balance/sald_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

// Columns of a record line, counted from 1 as the interface description counts them.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
    return line.substr(first - 1, last - first + 1);
}

TEST(SaldRecordTest, DefaultsStandInTheirColumns) {
    test::TempDir dir;
    InterfaceFile out;
    ASSERT_TRUE(out.open_new((dir / "sld.imp").string()));
    SaldRecord record;
    record[kSaldIdn] = std::string(50, 'I');
    record[kSaldSto] = "42381";
    record[kSaldLiz] = "00001";
    record[kSaldMnd] = "00002";
    record[kSaldF10] = "ZG  12,5%  ZK    98%";
    Write_Sald(out, record);
    ASSERT_TRUE(out.close());
    std::string line = test::read_file(dir / "sld.imp");

    ASSERT_EQ(line.size(), 431u + 3);
    EXPECT_EQ(columns(line, 1, 50), std::string(50, 'I'));
    EXPECT_EQ(columns(line, 51, 58), "42381   ");
    EXPECT_EQ(columns(line, 59, 63), "00001");
    EXPECT_EQ(columns(line, 64, 68), "00002");
    EXPECT_EQ(columns(line, 69, 76), std::string(8, ' '));  // W01 empty
    // These are the fifteen numbers W02 to W16, ten columns wide: the last starts at 77 + 14 * 10
    // = 217 and ends at 226, just before F01.
    for (std::size_t first = 77; first <= 217; first += 10) {
        EXPECT_EQ(columns(line, first, first + 9), "      0,00") << "column " << first;
    }
    EXPECT_EQ(columns(line, 227, 406), std::string(180, ' '));  // F01 to F09
    EXPECT_EQ(columns(line, 407, 426), "ZG  12,5%  ZK    98%");
    EXPECT_EQ(columns(line, 427, 431), "   -1");
    EXPECT_EQ(columns(line, 432, 434), "x\r\n");
}

TEST(SaldRecordTest, ResetRestoresEveryDefault) {
    SaldRecord fresh, used;
    // All fields are overwritten first, so that one left out by reset shows in the comparison.
    for (std::string& field : used.fields) field = "+    99,99";
    used.reset();
    EXPECT_EQ(used.fields, fresh.fields);
}

}  // namespace
}  // namespace zeklor
