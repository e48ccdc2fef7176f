// The character type locale (LC_CTYPE) of the process. A SQL Server driver may take the code
// page of the text it delivers from it; everything else of the tool stays in the C locale.
#pragma once

#include <string>

namespace zeklor {

// A locale the environment names: the variable that names it and its name.
struct NamedLocale {
    std::string variable;  // "LC_ALL", "LC_CTYPE" or "LANG"; empty when none names one
    std::string name;
};

// The locale the environment names for LC_CTYPE, as the C library reads it: LC_ALL if set and
// not empty, else LC_CTYPE, else LANG.
NamedLocale environment_character_locale();

// Takes LC_CTYPE from the environment (LC_ALL, LC_CTYPE or LANG, as the C library reads
// them); every other category keeps the "C" locale, so numbers keep their classic forms.
// When the environment names a locale that is not installed, LC_CTYPE stays "C" and the
// result is false.
bool adopt_character_type_locale();

// The name of the character type locale in effect ("C" unless adopted).
std::string character_type_locale();

}  // namespace zeklor
