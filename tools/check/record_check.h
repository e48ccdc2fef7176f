// Checks the records of an interface file: length, the "x" after the last field, CR LF.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace zeklor {

struct RecordProblem {
    std::size_t line;  // from 1
    std::string what;
};

// Every record of `in` must be `width` bytes, then "x", carriage return and line feed.
std::vector<RecordProblem> check_records(std::istream& in, std::size_t width);

}  // namespace zeklor
