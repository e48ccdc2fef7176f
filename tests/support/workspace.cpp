/*
 * Builds a scratch directory tree and keeps the process working inside it until destruction; the
 * settings file it writes is a run of CR LF line pairs, a group line and then its value line,
 * which can be removed pair by pair.
 */
#include "support/workspace.h"

#include "settings/cipher.h"

namespace zeklor::test {

Workspace::Workspace() : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directories(root() / "Files");
    std::filesystem::create_directories(root() / "Quorvalis_php" / "log");
    std::filesystem::create_directories(workdir());
    std::filesystem::create_directories(root() / "out");
    std::filesystem::current_path(workdir());
}

Workspace::~Workspace() {
    // This body runs before dir_ is destroyed, so the process has left the temporary directory by
    // then.
    std::filesystem::current_path(previous_);
}

void Workspace::write_settings(const std::string& dsn, const std::string& user,
                               const std::string& password, const std::string& key) const {
    std::string text = ";ALLGEMEIN;\r\n9;SPRACHE;" + EncryptHex("DE", key) + "\r\n";
    text += ";DATENBANK;\r\n1;DATABASE;" + EncryptHex(dsn, key) + "\r\n";
    text += ";DATENBANK;\r\n2;LOGIN;" + EncryptHex(user, key) + "\r\n";
    text += ";DATENBANK;\r\n3;PASS;" + EncryptHex(password, key) + "\r\n";
    write_file(settings(), text);
}

void Workspace::remove_settings_entry(const std::string& key) const {
    const std::string text = read_file(settings());
    const std::size_t value = text.find(";" + key + ";");
    if (value == std::string::npos) return;
    const std::size_t value_line = text.rfind('\n', value) + 1;
    // Starting at value_line - 2 steps over the break that ends the group line. For SPRACHE
    // value_line is 13, no earlier break exists, and npos + 1 wraps to 0.
    const std::size_t group_line = value_line < 2 ? 0 : text.rfind('\n', value_line - 2) + 1;
    const std::size_t end = text.find('\n', value);
    write_file(settings(),
               text.substr(0, group_line) + (end == std::string::npos ? "" : text.substr(end + 1)));
}

}  // namespace zeklor::test
