#include "settings/stored_login.h"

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

void read_stored_login(const std::string& path, const std::optional<std::string>& key,
                       StoredLogin& login) {
    wipe(login.dsn);
    wipe(login.user);
    wipe(login.password);
    login.problem = StoredLogin::Problem::None;
    login.reason.clear();
    login.undecryptable.clear();
    if (!key || key->empty()) {
        login.problem = StoredLogin::Problem::NoKey;
        return;
    }
    std::string* const values[] = {&login.dsn, &login.user, &login.password};
    for (std::size_t i = 0; i < std::size(kLoginKeys); ++i) {
        IniLookup lookup = FindIniEntry("", kLoginKeys[i], 0, path);
        if (lookup.status == IniLookup::Status::Unreadable) {
            login.problem = StoredLogin::Problem::SettingsUnreadable;
            login.reason = lookup.reason;
            return;
        }
        if (!decrypts_to_text(lookup.stored, *key)) {
            login.undecryptable.emplace_back(kLoginKeys[i]);
            continue;
        }
        *values[i] = decrypt_value(lookup.stored, *key);
    }
    if (login.dsn.size() >= kDsnCapacity) wipe(login.dsn);
    if (!login.undecryptable.empty()) login.problem = StoredLogin::Problem::NotDecryptable;
}

}  // namespace zeklor
