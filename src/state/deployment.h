// What the deployment supplies besides the command line: the settings file and the
// credential key under which its values are stored.
#pragma once

#include <optional>
#include <string>

namespace zeklor {

inline constexpr const char* kCredentialKeyVariable = "ZEKLOR_CREDENTIAL_KEY";

struct Deployment {
    std::string settings_path;  // relative to the working directory
    std::optional<std::string> credential_key;
};

// The settings file of the suite, two levels above the working directory.
std::string default_settings_path();

// The default settings path and the key from ZEKLOR_CREDENTIAL_KEY (absent when unset).
Deployment deployment_from_environment();

}  // namespace zeklor
