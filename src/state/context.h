// The process state of one run and the services every exporter uses, built in main and
// passed down. Nothing here is reset between export attempts, except the first-write flags,
// which each attempt of a selective job takes from its first attempt.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/block_lookup.h"
#include "db/odbc_api.h"
#include "db/session.h"
#include "db/tenant_directory.h"
#include "log/run_log.h"
#include "output/interface_file.h"
#include "platform/files.h"
#include "state/bkl_list.h"
#include "state/deployment.h"
#include "state/job_reads.h"
#include "state/update_files.h"
#include "util/sleep.h"

namespace zeklor {

struct ProcessState {
    std::string target_path;  // the first argument: a file, or a directory in a selective run
    std::string type_text;    // at most 14 characters, upper-cased
    bool debug = false;
    double base_version = 0;
    // The last read of the base version failed with an error from the database: no badge
    // file is written until a read after a reconnect succeeds.
    bool base_version_missing = false;
    FirstWriteFlags first_write;
    // The flags as the first attempt of the selective job found them; set by its start.
    std::optional<FirstWriteFlags> job_first_write;
    AswBklList badge_classes;  // the class rows of the badge last written by Fill_AswBklUpd
    JobReads job_reads;        // what the running selective job has read once for all its rows
    // The rows of the job last read, and the records its attempt wrote to each update file
    // (by its place in kUpdateFiles), for the run's summary.
    std::size_t job_rows = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::array<std::size_t, kUpdateFileCount> job_records{};
};

struct Context {
    explicit Context(OdbcApi& api = real_odbc(), Sleeper sleeper = real_sleep,
                     FileSystem& files = real_file_system())
        : fs(files),
          log(state.debug, files),
          sleep(std::move(sleeper)),
          db(api, log, sleep, files),
          target_lock(files),
          out(files) {}

    // Every file the run opens, writes, renames, deletes or locks goes through it.
    FileSystem& fs;
    ProcessState state;
    RunLog log;
    Sleeper sleep;
    Session db;
    // The run's lock on its target, held from its first attempt to the end of the process
    // (declared before the file, so that it is given up after an unfinished file is gone).
    FileLock target_lock;
    InterfaceFile out;  // the one open interface file
    // The update files the running job has written so far, set aside between its rows, open.
    std::vector<PendingFile> job_files;
    Deployment deployment;

    // Records read ahead and looked up together as one block: kBlockKeys in the tool; tests
    // take a few, so that a few records cross a block's end. Kept within 1 to kBlockKeys.
    std::size_t block_keys() const { return block_keys_; }
    void set_block_keys(std::size_t keys) {
        block_keys_ = std::clamp<std::size_t>(keys, 1, kBlockKeys);
    }

  private:
    std::size_t block_keys_ = kBlockKeys;
};

}  // namespace zeklor
