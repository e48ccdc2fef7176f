/*
 * Collects the problems in file order and goes on after a bad record, so one record can yield up
 * to three entries; an empty stream yields none.
 */
#include "record_check.h"

namespace zeklor {

std::vector<RecordProblem> check_records(std::istream& in, std::size_t width) {
    std::vector<RecordProblem> problems;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        bool ended = !in.eof();  // getline stopped at a line feed
        if (!ended) {
            problems.push_back({number, "no line feed at the end of the file"});
        }
        if (line.empty() || line.back() != '\r') {
            problems.push_back({number, "line end is not carriage return and line feed"});
        } else {
            line.pop_back();
        }
        // The size is tested first because a match means at least one character for back() to
        // read. A width of 10 needs 11 here.
        if (line.size() != width + 1) {
            problems.push_back({number, "record has " + std::to_string(line.size()) +
                                            " characters before the line end, expected " +
                                            std::to_string(width + 1)});
        } else if (line.back() != 'x') {
            problems.push_back({number, "column " + std::to_string(width + 1) + " is not 'x'"});
        }
    }
    return problems;
}

}  // namespace zeklor
