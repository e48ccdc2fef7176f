// What the durable rename costs: writes a file of the given size under a temporary name, as
// an export writes its records, and puts it under its name once as the tool replaces a file
// (data flushed to the disk before the rename, the directory after it) and once with a plain
// rename; prints the milliseconds of each, the shortest of the runs.
//
// Usage: zeklor-bench-rename DIRECTORY MEBIBYTES [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;

bool write_records(const std::string& path, long long bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // One 272-byte record after the other, as the weekly time-zone update file has them.
    const std::string record = std::string(269, 'A') + "x\r\n";
    for (long long written = 0; written < bytes; written += static_cast<long long>(record.size())) {
        std::fwrite(record.data(), 1, record.size(), file);
    }
    return std::fclose(file) == 0;
}

// Milliseconds of writing and renaming, the rename done by `rename`.
template <typename Rename>
double timed(const std::string& dir, long long bytes, Rename rename) {
    const std::string temporary = dir + "/bench.imp.tmp";
    const std::string target = dir + "/bench.imp";
    const Clock::time_point start = Clock::now();
    if (!write_records(temporary, bytes) || !rename(temporary, target)) {
        std::fprintf(stderr, "zeklor-bench-rename: cannot write in %s\n", dir.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zeklor-bench-rename DIRECTORY MEBIBYTES [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long long bytes = std::atoll(argv[2]) * 1024 * 1024;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    double durable = 1e300, plain = 1e300;
    for (int run = 0; run < runs; ++run) {
        plain =
            std::min(plain, timed(dir, bytes, [](const std::string& from, const std::string& to) {
                         return std::rename(from.c_str(), to.c_str()) == 0;
                     }));
        durable =
            std::min(durable, timed(dir, bytes, [](const std::string& from, const std::string& to) {
                         zeklor::FileSystem& fs = zeklor::real_file_system();
                         zeklor::OwnedFile file(fs, fs.open_read(from));
                         const bool done = file.get() != zeklor::kNoFile && fs.sync(file.get()) &&
                                           fs.rename(from, to) &&
                                           fs.sync_directory(zeklor::directory_of(to));
                         return done;
                     }));
    }
    std::filesystem::remove(dir + "/bench.imp");
    std::printf("%s MiB  plain rename %.1f ms  durable rename %.1f ms  cost %.1f ms (%.0f %%)\n",
                argv[2], plain, durable, durable - plain, 100.0 * (durable - plain) / plain);
    return 0;
}
