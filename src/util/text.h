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

// The text with bytes outside printable ASCII replaced by '?', for log lines that show
// values read from outside.
std::string printable(std::string_view text);

}  // namespace zeklor
