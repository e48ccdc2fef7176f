#include "util/character_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/latin1_locale.h"

namespace zeklor {
namespace {

const int kOtherCategories[] = {LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES};

// Sets the locale variables of a case and puts the process back into the C locale, with
// the variables as they were, when it ends.
class LocaleEnvironment {
  public:
    LocaleEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        std::setlocale(LC_ALL, "C");
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) {
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
    }
    static void set(const char* name, const char* value) { setenv(name, value, 1); }

  private:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(CharacterLocaleTest, TakesOnlyTheCharacterTypeFromTheEnvironment) {
    ZEKLOR_IGNORE_LOCALE_ALLOCATIONS;
    test::Latin1Locale latin1;
    if (!latin1.available()) {
        GTEST_SKIP() << "cannot generate " << test::kLatin1Locale
                     << " (localedef, package locales)";
    }
    struct Case {
        const char* variable;
        const char* value;
        std::string ctype;  // the character type locale in effect afterwards
    };
    const Case cases[] = {
        {"LC_ALL", test::kLatin1Locale, test::kLatin1Locale},
        {"LC_CTYPE", test::kLatin1Locale, test::kLatin1Locale},
        {"LANG", test::kLatin1Locale, test::kLatin1Locale},
        {"LANG", "C.UTF-8", "C.UTF-8"},
        // A locale the host does not have leaves the C locale; the probe reports it.
        {"LANG", "de_DE.NO-SUCH-CODESET", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        LocaleEnvironment environment;
        LocaleEnvironment::set(c.variable, c.value);
        // A numeric locale of the environment that must not be taken.
        LocaleEnvironment::set("LC_NUMERIC", test::kLatin1Locale);
        adopt_character_type_locale();
        EXPECT_EQ(character_type_locale(), c.ctype);
        for (int category : kOtherCategories) {
            EXPECT_STREQ(std::setlocale(category, nullptr), "C") << category;
        }
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    }
}

}  // namespace
}  // namespace zeklor
