#include "util/character_locale.h"

#include <clocale>

namespace zeklor {

void adopt_character_type_locale() {
    // A failure leaves the category as it was: the probe after the connect reports it.
    std::setlocale(LC_CTYPE, "");
}

std::string character_type_locale() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name != nullptr ? name : "";
}

}  // namespace zeklor
