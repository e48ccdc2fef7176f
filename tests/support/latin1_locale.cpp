/*
 * Compiles a locale into a temporary directory, points LOCPATH there for the object's lifetime and
 * records whether the C library can load it.
 */
#include "support/latin1_locale.h"

#include <clocale>
#include <cstdlib>

#include "support/process.h"

namespace zeklor::test {

Latin1Locale::Latin1Locale() {
    if (const char* locpath = std::getenv("LOCPATH"); locpath != nullptr) {
        // Keeps a LOCPATH that was set but empty distinct from an unset one.
        had_locpath_ = true;
        previous_locpath_ = locpath;
    }
    const std::filesystem::path localedef = "/usr/bin/localedef";
    if (!std::filesystem::exists(localedef)) return;
    // Its exit code also tells of mere warnings; whether the locale loads decides.
    run_program(localedef.string(),
                {"-i", "de_DE", "-f", "ISO-8859-1", (dir_ / kLatin1Locale).string()});
    // Must precede newlocale, which searches LOCPATH for the name.
    setenv("LOCPATH", dir_.path().c_str(), 1);
    locale_t probe = newlocale(LC_ALL_MASK, kLatin1Locale, static_cast<locale_t>(nullptr));
    available_ = probe != static_cast<locale_t>(nullptr);
    if (available_) freelocale(probe);
}

Latin1Locale::~Latin1Locale() {
    // Runs before dir_ is destroyed, so LOCPATH stops naming it first.
    if (had_locpath_) {
        setenv("LOCPATH", previous_locpath_.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

}  // namespace zeklor::test
