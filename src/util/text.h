// Small text helpers shared by every subsystem; they depend on nothing of the application.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace zeklor {

// Removes trailing blanks and tabs in place.
void TrimRight(char* text);
std::string_view trim_right(std::string_view text);

// printf into a buffer of `capacity` bytes: the result is cut to capacity - 1 characters,
// as a fixed message buffer would cut it.
std::string format_bounded(std::size_t capacity, const char* format, ...)
    ZEKLOR_PRINTF_FORMAT(2, 3);
std::string vformat_bounded(std::size_t capacity, const char* format, std::va_list args)
    ZEKLOR_PRINTF_FORMAT(2, 0);

// Upper-cases ASCII letters only, leaving every other byte alone.
void ascii_upper(std::string& text);

// A plain identifier: an ASCII letter or underscore, then letters, digits or underscores.
bool is_plain_identifier(std::string_view text);

// The text as a log line shows a value read from outside: each control character (bytes
// 0x00-0x1F, TAB among them, and 0x7F) as "\x" and two upper-case hexadecimal digits
// ("\x0D" for CR), every other byte as it stands (bytes from 0x80 on are the text's own).
std::string printable(std::string_view text);

}  // namespace zeklor
