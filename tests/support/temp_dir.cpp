/*
 * Makes a directory with a random name under the system's temporary directory, owns it for the
 * life of a TempDir, and reads and writes whole files as bytes.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zeklor::test {

TempDir::TempDir() {
    // A name no other process has taken: create_directory fails on one that exists.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        std::filesystem::path candidate =
            base / ("zeklor-test-" + std::to_string(random() % 1'000'000'000'000));
        std::error_code error;
        // The result is false for a name already taken and for other failures alike; each leads to
        // another random name, up to 100 tries.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be created in " + base.string());
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zeklor::test
