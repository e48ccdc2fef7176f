// The database login of the settings file: data-source name, user and password, decrypted,
// with what stands in the way of a connect that no repetition can mend.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeklor {

struct StoredLogin {
    enum class Problem {
        None,
        NoKey,               // no credential key was given
        SettingsUnreadable,  // the settings file cannot be opened or read (`reason`)
        NotDecryptable,      // values that do not decrypt to a text (`undecryptable`)
    };

    StoredLogin() = default;
    StoredLogin(const StoredLogin&) = delete;
    StoredLogin& operator=(const StoredLogin&) = delete;
    ~StoredLogin();  // the three values are wiped

    std::string dsn;  // empty when the DATABASE value is empty or has 200 characters or more
    std::string user;
    std::string password;
    Problem problem = Problem::None;
    std::string reason;                      // the system's reason the file cannot be read
    std::vector<std::string> undecryptable;  // the keys of those values, in file order
};

// The keys of the three values, in the order they are read.
inline constexpr const char* kLoginKeys[] = {"DATABASE", "LOGIN", "PASS"};

// Reads DATABASE, LOGIN and PASS from the settings file at `path` (empty group, number 0) and
// decrypts them under `key`. Without a key nothing is read.
void read_stored_login(const std::string& path, const std::optional<std::string>& key,
                       StoredLogin& login);

}  // namespace zeklor
