// A suite workspace in a temporary directory: the settings folder, the log folder, the
// working directory two levels below the root (entered while the object lives) and an
// output folder.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zeklor::test {

class Workspace {
  public:
    Workspace();
    ~Workspace();

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path settings() const { return root() / "Files" / "Quorvalis.Ini"; }
    std::filesystem::path log() const { return root() / "Quorvalis_php" / "log" / "zeklor.log"; }
    std::filesystem::path old_log() const {
        return root() / "Quorvalis_php" / "log" / "zeklor.old";
    }
    std::filesystem::path workdir() const { return root() / "app" / "bin"; }
    std::filesystem::path out(const std::string& name) const { return root() / "out" / name; }

    // Writes the settings file with DATABASE, LOGIN and PASS stored under `key`.
    void write_settings(const std::string& dsn, const std::string& user,
                        const std::string& password, const std::string& key) const;
    // Deletes the entry of `key` (its group line and its value line) from the settings file.
    void remove_settings_entry(const std::string& key) const;

  private:
    TempDir dir_;
    std::filesystem::path previous_;
};

}  // namespace zeklor::test
