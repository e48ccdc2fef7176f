// What the deployment supplies besides the command line: the settings file and the
// credential key under which its values are stored.
#pragma once

#include <optional>
#include <string>

#include "util/character_locale.h"

namespace zeklor {

inline constexpr const char* kCredentialKeyVariable = "ZEKLOR_CREDENTIAL_KEY";

struct Deployment {
    std::string settings_path;  // relative to the working directory
    std::optional<std::string> credential_key;
    // The locale the environment names for LC_CTYPE, when it is not installed: characters are
    // then read as in "C".
    std::optional<NamedLocale> missing_locale;
};

// The settings file of the suite, two levels above the working directory.
std::string default_settings_path();

// The default settings path and the key from ZEKLOR_CREDENTIAL_KEY (absent when unset).
Deployment deployment_from_environment();

}  // namespace zeklor
