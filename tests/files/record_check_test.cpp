#include "record_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "files/bkl.h"
#include "run/file_types.h"

namespace zeklor {
namespace {

std::vector<std::size_t> bad_lines(const std::string& text, const RecordLayout& layout) {
    std::istringstream in(text);
    std::vector<std::size_t> lines;
    for (const RecordProblem& p : check_records(in, layout)) lines.push_back(p.line);
    return lines;
}

TEST(RecordCheckTest, ReportsEveryBadRecordWithItsLine) {
    constexpr std::size_t kWidths[] = {3};
    const RecordLayout layout{kWidths};
    struct Case {
        std::string text;
        std::vector<std::size_t> bad_lines;
    };
    const Case cases[] = {
        {"abcx\r\nd  x\r\n", {}},
        {"", {}},
        {"a\tcx\r\n", {}},                   // TAB is text
        {"abcx\r\nabcdx\r\nab x\r\n", {2}},  // too long
        {"abcx\nabcx\r\n", {1}},             // LF alone
        {"abcy\r\n", {1}},                   // no x
        {"abcx\r\nabcx", {2, 2}},            // no line end at all: two findings
        {"abcx\r\nab\r\n", {2}},             // too short
        {"a\x1b-x\r\n", {1}},                // the writer puts a blank for a control character
        {"a\rcx\r\n", {1}},
        {"ab\x7fx\r\n", {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bad_lines(c.text, layout), c.bad_lines) << ::testing::PrintToString(c.text);
    }
}

// A value of each field's full width: text, or the longest whole number in a whole-number field.
std::vector<std::string> full_values(const RecordLayout& layout) {
    std::vector<std::string> values;
    for (std::size_t width : layout.widths) values.emplace_back(width, 'A');
    if (layout.last_field_whole_number) {
        values.back() = std::to_string(std::numeric_limits<std::int32_t>::min());
    }
    return values;
}

std::string written(const RecordLayout& layout, const std::vector<std::string>& values) {
    const std::vector<std::string_view> views(values.begin(), values.end());
    std::string line;
    format_record(layout, views, line);
    return line;
}

// Every file type: the records the writer makes of empty values and of values of the full
// width pass; a value one longer than its field (where values never are) does not.
TEST(RecordCheckTest, EveryFileTypeTakesWhatTheWriterWrites) {
    for (const FileType& type : file_types()) {
        SCOPED_TRACE(std::string(type.code));
        const RecordLayout& layout = *type.layout;
        const std::vector<std::string> full = full_values(layout);
        std::vector<std::string> empty(layout.widths.size());
        // push_back: GCC 12 warns falsely (-Wrestrict) on assigning "0" in release builds.
        if (layout.last_field_whole_number) empty.back().push_back('0');
        const std::string records = written(layout, empty) + written(layout, full);
        EXPECT_EQ(bad_lines(records, layout), std::vector<std::size_t>{});

        for (std::size_t field = 0; field < layout.widths.size(); ++field) {
            if (layout.last_field_whole_number && field + 1 == layout.widths.size()) continue;
            std::vector<std::string> longer = full;
            longer[field] += 'A';
            EXPECT_EQ(bad_lines(written(layout, longer), layout), std::vector<std::size_t>{1})
                << "field " << field + 1;
        }
    }
}

}  // namespace
}  // namespace zeklor
