/*
 * Puts the calling thread's last failure into words. On Windows a noted system code waits in a
 * slot of the thread and goes before errno until last_failure_reason takes it; without one, errno
 * decides.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace zeklor {

namespace {

constexpr const char* kNoReason = "unbekannter Fehler";

#ifdef _WIN32
thread_local unsigned long t_windows_failure = 0;

std::string windows_text(unsigned long code) {
    char text[512] = {};
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    // No English text was found: language 0 leaves the choice to the system.
    if (length == 0) {
        length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
    }
    std::string reason(text, length);
    // The system's texts end in ".\r\n".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    // A code without a text still shows its number: 1234 gives "Windows-Fehler 1234".
    if (reason.empty()) return "Windows-Fehler " + std::to_string(code);
    return reason;
}
#endif

std::string errno_text(int number) {
    // The library would word 0 as a success, not as a failure.
    if (number == 0) return kNoReason;
    char text[256] = {};
#ifdef _WIN32
    if (strerror_s(text, sizeof text, number) != 0) return kNoReason;
    return text;
#else
    // The GNU form: the text may stand in `text` or in a static string of the library.
    const char* reason = strerror_r(number, text, sizeof text);
    return reason != nullptr && *reason != '\0' ? reason : kNoReason;
#endif
}

}  // namespace

std::string last_failure_reason() {
    const int number = errno;
#ifdef _WIN32
    if (t_windows_failure != 0) {
        const unsigned long code = t_windows_failure;
        // Taken once: left standing, it would hide the errno of a later failure.
        t_windows_failure = 0;
        return windows_text(code);
    }
#endif
    return errno_text(number);
}

// Without effect outside Windows, where errno alone tells the reason.
void note_windows_failure([[maybe_unused]] unsigned long code) {
#ifdef _WIN32
    t_windows_failure = code;
#endif
}

}  // namespace zeklor
