#include "log/log_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "util/text.h"

namespace zeklor {

namespace {

// Appends what snprintf makes of `spec` (one conversion, chosen to fit `value`), as far as
// it fits in a text of `capacity` - 1 characters.
template <typename T>
void append_formatted(std::string& out, std::size_t capacity, const std::string& spec, T value) {
    if (out.size() + 1 >= capacity) return;
    const std::size_t at = out.size();
    const std::size_t room = capacity - at;  // with the terminating NUL
    out.resize(capacity);
    int n = std::snprintf(out.data() + at, room, spec.c_str(), value);
    out.resize(n < 0 ? at : at + std::min(static_cast<std::size_t>(n), room - 1));
}

bool is_one_of(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// One value in the place of a conversion: `spec` holds "%", the flags, width and precision.
void append_value(std::string& out, std::size_t capacity, const std::string& spec, char conversion,
                  const LogArg& arg) {
    switch (arg.kind()) {
        case LogArg::Kind::Text:
            append_formatted(out, capacity, spec + 's', printable(arg.text()).c_str());
            return;
        case LogArg::Kind::Integer:
            if (conversion == 'c') {
                const char c = static_cast<char>(arg.signed_value());
                append_formatted(out, capacity, spec + 's',
                                 printable(std::string_view(&c, 1)).c_str());
            } else if (is_one_of(conversion, "uoxX")) {
                append_formatted(out, capacity, spec + "ll" + conversion, arg.unsigned_value());
            } else if (is_one_of(conversion, "fFeEgGaA")) {
                append_formatted(out, capacity, spec + conversion,
                                 static_cast<double>(arg.signed_value()));
            } else {
                append_formatted(out, capacity, spec + "lld", arg.signed_value());
            }
            return;
        case LogArg::Kind::Real:
            if (is_one_of(conversion, "fFeEgGaA")) {
                append_formatted(out, capacity, spec + conversion, arg.real());
            } else {
                append_formatted(out, capacity, spec + 'g', arg.real());
            }
            return;
        case LogArg::Kind::Pointer:
            append_formatted(out, capacity, spec + 'p', arg.pointer());
            return;
    }
}

// A width or precision of more than a log line could show counts as kFieldLimit: a
// field of millions of characters would cost the C library as many bytes (for numbers it
// builds the whole field) where at most a line's worth is kept. Above every double's exact
// decimal digits, so no digit that a line shows changes.
constexpr long long kFieldLimit = 4096;

// The digits of a width or precision at `p` into `spec`, no more than kFieldLimit.
void take_digits(std::string& spec, const char*& p) {
    long long value = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = std::min(value * 10 + (*p - '0'), kFieldLimit);
        any = true;
    }
    if (any) spec += std::to_string(value);
}

// A width or precision given as "*": the next value, when it is a number. A negative
// precision counts as none, as in printf (a negative width is the "-" flag and its size).
bool take_star(std::string& spec, std::span<const LogArg> args, std::size_t& next) {
    if (next >= args.size() || args[next].kind() != LogArg::Kind::Integer) return false;
    const long long value = args[next++].signed_value();
    if (value < 0 && spec.back() == '.') {
        spec.pop_back();
    } else {
        spec += std::to_string(std::clamp(value, -kFieldLimit, kFieldLimit));
    }
    return true;
}

}  // namespace

std::string format_log_text(std::size_t capacity, const char* format,
                            std::span<const LogArg> args) {
    std::string out;
    std::size_t next = 0;
    const char* p = format;
    while (*p != '\0' && out.size() < capacity) {
        if (*p != '%') {
            const char* end = std::strchr(p, '%');
            std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string spec = "%";
        bool complete = true;
        while (is_one_of(*p, "-+ #0")) spec += *p++;
        if (*p == '*') {
            ++p;
            complete = take_star(spec, args, next);
        }
        take_digits(spec, p);
        if (*p == '.') {
            spec += *p++;
            if (*p == '*') {
                ++p;
                complete = take_star(spec, args, next) && complete;
            }
            take_digits(spec, p);
        }
        while (is_one_of(*p, "hlLjztq")) ++p;  // the value's own type decides
        const char conversion = *p;
        if (conversion == '\0') {
            out.append(start);  // a conversion cut off by the end of the text
            break;
        }
        ++p;
        if (conversion == 'n') {  // takes its value and writes nothing, here or there
            if (next < args.size()) ++next;
            continue;
        }
        if (!complete || next >= args.size()) {
            out.append(start, static_cast<std::size_t>(p - start));
            continue;
        }
        append_value(out, capacity, spec, conversion, args[next++]);
    }
    if (out.size() >= capacity) out.resize(capacity > 0 ? capacity - 1 : 0);
    return out;
}

}  // namespace zeklor
