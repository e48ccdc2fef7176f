#include "state/deployment.h"

#include <cstdlib>
#include <filesystem>

namespace zeklor {

std::string default_settings_path() {
    return (std::filesystem::path("..") / ".." / "Files" / "Quorvalis.Ini").string();
}

Deployment deployment_from_environment() {
    Deployment deployment{default_settings_path(), std::nullopt, std::nullopt};
    if (const char* key = std::getenv(kCredentialKeyVariable); key != nullptr) {
        deployment.credential_key = key;
    }
    return deployment;
}

}  // namespace zeklor
