// Checks the records of an interface file against its layout: the length, each field as the
// layout defines it, the "x" after the last field, CR LF.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "output/interface_file.h"

namespace zeklor {

struct RecordProblem {
    std::size_t line;  // from 1
    std::string what;
};

// Every record of `in` must be one the record writer can write for `layout`: its fields of
// their widths, with no control character but TAB (the writer puts a blank in its place);
// a whole-number last field the canonical decimal text of a signed 32-bit integer, padded
// to its width when shorter, in full when longer; then "x", carriage return and line feed.
std::vector<RecordProblem> check_records(std::istream& in, const RecordLayout& layout);

}  // namespace zeklor
