#include "settings/stored_login.h"

#include <algorithm>

#include "platform/system.h"
#include "settings/cipher.h"
#include "settings/ini_reader.h"

namespace zeklor {

namespace {

// The settings file limits its values to 200 characters.
constexpr std::size_t kDsnCapacity = 200;

void wipe(std::string& secret) {
    secure_wipe(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

StoredLogin::~StoredLogin() {
    wipe(dsn);
    wipe(user);
    wipe(password);
}

std::string joined_keys(const std::vector<std::string>& keys) {
    std::string all;
    for (const std::string& key : keys) all += all.empty() ? key : ", " + key;
    return all;
}

bool names_key(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void read_stored_login(const std::string& path, const std::optional<std::string>& key,
                       StoredLogin& login, FileSystem& fs) {
    wipe(login.dsn);
    wipe(login.user);
    wipe(login.password);
    login.problem = StoredLogin::Problem::None;
    login.reason.clear();
    login.missing.clear();
    login.damaged.clear();
    login.wrong_key.clear();
    if (!key || key->empty()) {
        login.problem = StoredLogin::Problem::NoKey;
        return;
    }
    std::string* const values[] = {&login.dsn, &login.user, &login.password};
    // Read under the key: the keys of the values that are not empty and not damaged.
    std::vector<std::string> read;
    bool key_fails = false;
    for (std::size_t i = 0; i < std::size(kLoginKeys); ++i) {
        IniLookup lookup = FindIniEntry("", kLoginKeys[i], 0, path, fs);
        if (lookup.status == IniLookup::Status::Unreadable) {
            login.problem = StoredLogin::Problem::SettingsUnreadable;
            login.reason = lookup.reason;
            return;
        }
        if (lookup.status == IniLookup::Status::Absent) {
            login.missing.emplace_back(kLoginKeys[i]);
            continue;
        }
        if (!well_formed_stored_value(lookup.stored)) {
            login.damaged.emplace_back(kLoginKeys[i]);
            continue;
        }
        if (lookup.stored.empty()) continue;
        read.emplace_back(kLoginKeys[i]);
        if (!decrypts_to_text(lookup.stored, *key)) {
            key_fails = true;
            continue;
        }
        *values[i] = decrypt_value(lookup.stored, *key);
    }
    if (login.dsn.size() >= kDsnCapacity) wipe(login.dsn);
    if (key_fails) login.wrong_key = read;
    if (!login.missing.empty()) {
        login.problem = StoredLogin::Problem::EntryMissing;
    } else if (!login.damaged.empty()) {
        login.problem = StoredLogin::Problem::Damaged;
    } else if (!login.wrong_key.empty()) {
        login.problem = StoredLogin::Problem::WrongKey;
    }
    if (login.problem != StoredLogin::Problem::None) {
        wipe(login.dsn);
        wipe(login.user);
        wipe(login.password);
    }
}

}  // namespace zeklor
