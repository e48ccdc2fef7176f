#include "record_check.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zeklor {
namespace {

TEST(RecordCheckTest, ReportsEveryBadRecordWithItsLine) {
    struct Case {
        std::string text;
        std::vector<std::size_t> bad_lines;
    };
    const Case cases[] = {
        {"abcx\r\nd  x\r\n", {}},
        {"", {}},
        {"abcx\r\nabcdx\r\nab x\r\n", {2}},   // too long
        {"abcx\nabcx\r\n", {1}},               // LF alone
        {"abcy\r\n", {1}},                     // no x
        {"abcx\r\nabcx", {2, 2}},              // no line end at all: two findings
        {"abcx\r\nab\r\n", {2}},               // too short
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::size_t> lines;
        for (const RecordProblem& p : check_records(in, 3)) lines.push_back(p.line);
        EXPECT_EQ(lines, c.bad_lines) << ::testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace zeklor
