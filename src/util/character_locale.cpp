#include "util/character_locale.h"

#include <clocale>
#include <cstdlib>

namespace zeklor {

NamedLocale environment_character_locale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return {variable, value};
    }
    return {};
}

bool adopt_character_type_locale() {
    // A failure leaves the category as it was: the probe after the connect reports it.
    return std::setlocale(LC_CTYPE, "") != nullptr;
}

std::string character_type_locale() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "";
}

}  // namespace zeklor
