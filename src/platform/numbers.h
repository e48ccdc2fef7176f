// Reading numbers as the C library's strtod reads them in the "C" locale, whatever locale
// the process runs in, with the same result on every platform.
#pragma once

#include <string_view>

namespace zeklor {

// The value of the leading number of `text`, as strtod reads it in the "C" locale: leading
// white space, a sign, a decimal or hexadecimal ("0x") form, "inf", "infinity" or "nan";
// the rest of the text is ignored. 0 when there is no number; plus or minus HUGE_VAL past
// the range of a double, zero of the right sign below it.
double read_c_number(std::string_view text);

}  // namespace zeklor
