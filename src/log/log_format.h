// The formatting of a log text: the message's own text as it stands, with every value put in
// its place in the form `printable` gives it, so that nothing read from outside (database
// values, the job key, paths from the command line or the settings) can end a log line or
// carry another control character into it.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace zeklor {

// One value of a log text, as the caller passed it; it refers to the caller's text and lives
// only for the call.
class LogArg {
  public:
    enum class Kind { Text, Integer, Real, Pointer };

    LogArg(const char* text) : kind_(Kind::Text), text_(text != nullptr ? text : "(null)") {}
    LogArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    LogArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) LogArg(T value)
        : kind_(Kind::Integer),
          signed_(static_cast<long long>(value)),
          // An unsigned conversion shows the value in its own width, as printf would.
          unsigned_(static_cast<unsigned long long>(static_cast<std::make_unsigned_t<T>>(value))) {}
    template <std::floating_point T>
    LogArg(T value) : kind_(Kind::Real), real_(static_cast<double>(value)) {}
    LogArg(const void* pointer) : kind_(Kind::Pointer), pointer_(pointer) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    long long signed_value() const { return signed_; }
    unsigned long long unsigned_value() const { return unsigned_; }
    double real() const { return real_; }
    const void* pointer() const { return pointer_; }

  private:
    Kind kind_;
    std::string_view text_;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
    double real_ = 0;
    const void* pointer_ = nullptr;
};

// Formats `format` like printf with `args` and cuts the result to `capacity` - 1 characters.
// The text of `format` is copied as it stands; each conversion takes the next value, in the
// conversion's flags, width and precision, by the value's own type (so that a length
// modifier that does not fit the value cannot misread it). Texts, and characters given to
// %c, are shown as `printable` shows them. A conversion without a value stays as written.
// A width or precision above 4,096 counts as 4,096.
std::string format_log_text(std::size_t capacity, const char* format, std::span<const LogArg> args);

}  // namespace zeklor
