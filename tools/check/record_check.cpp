/*
 * Reads an interface file record by record and collects what the record writer could not have
 * produced. check_records splits the stream at line feeds, judges the line end itself and hands
 * the rest to record_problem, which returns the first fault it meets or an empty text. One line
 * can therefore yield up to three problems: no final line feed, a wrong line end and one fault in
 * the content.
 */
#include "record_check.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace zeklor {

namespace {

std::string columns(std::size_t first, std::size_t last) {  // from 0, as 1-based columns
    return first == last ? "column " + std::to_string(first + 1)
                         : "columns " + std::to_string(first + 1) + "-" + std::to_string(last + 1);
}

// The decimal text std::to_string gives a signed 32-bit integer: no sign but a minus, no
// leading zero, no "-0".
bool whole_number_text(std::string_view text) {
    // from_chars alone would accept "007" or "-0"; turning the value back into text gives "7" and
    // "0", which differ from the input. An empty text or 2147483648 already fails in from_chars.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return false;
    return std::to_string(value) == text;
}

// The problem of the record `line` (without its line end), or an empty text.
std::string record_problem(const std::string& line, const RecordLayout& layout) {
    const std::size_t width = layout.width_sum();
    const std::size_t expected = width + 1;
    if (!layout.last_field_whole_number && line.size() != expected) {
        return "record has " + std::to_string(line.size()) +
               " characters before the line end, expected " + std::to_string(expected);
    }
    // From here on the line holds at least one character, which line.back() and the substr below
    // rely on.
    if (line.size() < expected) {
        return "record has " + std::to_string(line.size()) +
               " characters before the line end, expected at least " + std::to_string(expected);
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return columns(i, i) + " holds the control character " + hex;
        }
    }
    if (line.back() != 'x') return columns(line.size() - 1, line.size() - 1) + " is not 'x'";
    if (layout.last_field_whole_number) {
        const std::size_t last_width = layout.widths.back();
        const std::size_t first = width - last_width;
        const std::string_view field =
            std::string_view(line).substr(first, line.size() - 1 - first);
        // With a width of 4, "12  " passes (4 characters, the larger of 2 and 4) and so does
        // "12345" (5, the larger of 5 and 4), but "12345 " fails with 6 against 5.
        std::string_view text = field;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        // Blanks only pad a shorter text to the width; a longer one stands alone.
        const bool padded_right = field.size() == std::max(text.size(), last_width);
        if (!padded_right || !whole_number_text(text)) {
            return columns(first, line.size() - 2) + " hold \"" + std::string(field) +
                   "\", not the decimal text of a whole number";
        }
    }
    return {};
}

}  // namespace

std::vector<RecordProblem> check_records(std::istream& in, const RecordLayout& layout) {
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
            // Only a found carriage return is removed; otherwise the line is checked as it stands,
            // so its last character may be reported too.
            line.pop_back();
        }
        std::string what = record_problem(line, layout);
        if (!what.empty()) problems.push_back({number, std::move(what)});
    }
    return problems;
}

}  // namespace zeklor
