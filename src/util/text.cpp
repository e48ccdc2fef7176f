/*
 * Trims, formats, upper-cases, checks and escapes short texts, working on single bytes with ASCII
 * ranges so that the results do not depend on the locale.
 */
#include "util/text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zeklor {

void TrimRight(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
}

std::string_view trim_right(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    return text.substr(0, n);
}

// The capacity must be at least 1, as one byte goes to the terminator. vsnprintf returns the
// length the full text would have had, so the minimum cuts it back to what was stored: capacity 8
// and a text of 12 give min(12, 7) = 7. A formatting error gives an empty string.
std::string vformat_bounded(std::size_t capacity, const char* format, std::va_list args) {
    std::vector<char> buffer(capacity);
    int n = std::vsnprintf(buffer.data(), capacity, format, args);
    if (n < 0) return {};
    return {buffer.data(), std::min(static_cast<std::size_t>(n), capacity - 1)};
}

std::string format_bounded(std::size_t capacity, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = vformat_bounded(capacity, format, args);
    va_end(args);
    return text;
}

void ascii_upper(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

static bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_plain_identifier(std::string_view text) {
    if (text.empty()) return false;
    if (!is_ascii_letter(text[0]) && text[0] != '_') return false;
    for (char c : text) {
        if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

std::string printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 on are negative and would pass the test for
        // control characters below.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace zeklor
