// A German Latin-1 locale (de_DE.ISO-8859-1: code page ISO 8859-1, decimal comma) for tests,
// generated into a directory of the test and reached through LOCPATH.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "util/sanitizer.h"

// The C library keeps some of what it reads of LOCPATH while it looks locales up there; the
// leak checker is not to count it. For the scope of a test that uses this locale.
#ifdef ZEKLOR_LEAK_CHECKS
#define ZEKLOR_IGNORE_LOCALE_ALLOCATIONS __lsan::ScopedDisabler ignore_locale_allocations
#else
#define ZEKLOR_IGNORE_LOCALE_ALLOCATIONS
#endif

namespace zeklor::test {

inline constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";

class Latin1Locale {
  public:
    // Generates the locale with localedef (package locales) and points LOCPATH at it.
    Latin1Locale();
    // Puts LOCPATH back.
    ~Latin1Locale();
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;

    // False when this host cannot generate it (no localedef or no locale sources).
    bool available() const { return available_; }
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
    bool available_ = false;
    bool had_locpath_ = false;
    std::string previous_locpath_;
};

}  // namespace zeklor::test
