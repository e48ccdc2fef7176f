// The character type locale (LC_CTYPE) of the process. A SQL Server driver may take the code
// page of the text it delivers from it; everything else of the tool stays in the C locale.
#pragma once

#include <string>

namespace zeklor {

// Takes LC_CTYPE from the environment (LC_ALL, LC_CTYPE or LANG, as the C library reads
// them); every other category keeps the "C" locale, so numbers keep their classic forms.
// When the environment names a locale that is not installed, LC_CTYPE stays "C".
void adopt_character_type_locale();

// The name of the character type locale in effect ("C" unless adopted).
std::string character_type_locale();

}  // namespace zeklor
