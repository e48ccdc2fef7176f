// The database login of the settings file: data-source name, user and password, decrypted,
// with what stands in the way of a connect that no repetition can mend.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zeklor {

struct StoredLogin {
    // What stands in the way, the first of these that holds.
    enum class Problem {
        None,
        NoKey,               // no credential key was given
        SettingsUnreadable,  // the settings file cannot be opened or read (`reason`)
        EntryMissing,        // entries the file does not have (`missing`)
        Damaged,             // stored forms that are no whole blocks of hexadecimal digits
        WrongKey,            // a value that does not decrypt to a text under the key
    };

    StoredLogin() = default;
    StoredLogin(const StoredLogin&) = delete;
    StoredLogin& operator=(const StoredLogin&) = delete;
    ~StoredLogin();  // the three values are wiped

    std::string dsn;  // empty when the DATABASE value is empty or has 200 characters or more
    std::string user;
    std::string password;
    Problem problem = Problem::None;
    std::string reason;                // the system's reason the file cannot be read
    std::vector<std::string> missing;  // the keys without an entry, in reading order
    std::vector<std::string> damaged;  // the keys whose stored form is damaged
    // Under a wrong key no value can be trusted, also one whose bytes happen to look like a
    // text: the keys of every value read under it (not empty, not damaged), in reading order.
    std::vector<std::string> wrong_key;
};

// The keys of the three values, in the order they are read.
inline constexpr const char* kLoginKeys[] = {"DATABASE", "LOGIN", "PASS"};

// Reads DATABASE, LOGIN and PASS from the settings file at `path` (empty group, number 0) and
// decrypts them under `key`. Without a key nothing is read.
void read_stored_login(const std::string& path, const std::optional<std::string>& key,
                       StoredLogin& login, FileSystem& fs);

// The keys joined by ", " ("LOGIN, PASS").
std::string joined_keys(const std::vector<std::string>& keys);

// Whether `key` is one of `keys`.
bool names_key(const std::vector<std::string>& keys, const std::string& key);

}  // namespace zeklor
