// The printf format check of the project's own printf-like functions. MinGW's plain
// `printf` attribute means Microsoft's format rules, which reject %zu and %lld; the C++
// library there formats by the C99 rules (__USE_MINGW_ANSI_STDIO), as glibc does.
#pragma once

#if defined(__MINGW32__)
#define ZEKLOR_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_argument)))
#else
#define ZEKLOR_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif
