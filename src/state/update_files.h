// The update files of a selective run, declared once: their names, what a job row hands
// their writers, the line a job logs when a writer fails, and, by each file's place in the
// table, its first-write flag (ProcessState::first_write) and the records a job keeps of it
// (JobReads::plan_records). The writers themselves are bound to the table in the selective
// floor (default_selective_writers); the file type table names each type's update file.
#pragma once

#include <array>
#include <cstddef>

namespace zeklor {

// What a job row hands an update file's writer.
enum class UpdateKey {
    Badge,        // the row's badge
    ControlArea,  // each control area of each of the badge's classes
};

struct UpdateFile {
    std::size_t index;  // its place in kUpdateFiles
    const char* name;   // in the command-line directory
    UpdateKey key;
    const char* writer_failed;  // the job's line when the writer fails: its result
};

inline constexpr std::size_t kUpdateFileCount = 5;

// In the order a job row writes them; the scripts take the names through
// "zeklor-check --list".
inline constexpr UpdateFile kUpdateFiles[kUpdateFileCount] = {
    {0, "idstamm_upd.imp", UpdateKey::Badge, "Fehler in Fill_IDSTAMM_Upd(). RC: %ld"},
    {1, "aswbkl_upd.imp", UpdateKey::Badge, "Fehler in Fill_AswBkl_Upd(). RC: %ld"},
    {2, "mgsst20p_upd.imp", UpdateKey::ControlArea, "Fehler in Fill_MGSST20P_Upd(). RC: %ld"},
    {3, "mgsst35p_upd.imp", UpdateKey::ControlArea, "Fehler in Fill_MGSST35P_Upd(). RC: %ld"},
    {4, "mgsst41p_upd.imp", UpdateKey::ControlArea, "Fehler in Fill_MGSST41P_Upd(). RC: %ld"},
};
constexpr bool update_files_in_place() {
    for (std::size_t i = 0; i < kUpdateFileCount; ++i) {
        if (kUpdateFiles[i].index != i) return false;
    }
    return true;
}
static_assert(update_files_in_place(), "an update file's index is its place in the table");

inline constexpr const UpdateFile& kIdstammUpdate = kUpdateFiles[0];
inline constexpr const UpdateFile& kAswBklUpdate = kUpdateFiles[1];
inline constexpr const UpdateFile& kMgsst20PUpdate = kUpdateFiles[2];
inline constexpr const UpdateFile& kMgsst35PUpdate = kUpdateFiles[3];
inline constexpr const UpdateFile& kMgsst41PUpdate = kUpdateFiles[4];

// One flag per update file: set at process start; the first successful opening of the file
// in an attempt of the job starts it afresh and clears the flag. Each attempt of the job
// starts from the flags its first attempt started with.
struct FirstWriteFlags {
    std::array<bool, kUpdateFileCount> set{true, true, true, true, true};

    bool& operator[](const UpdateFile& file) { return set[file.index]; }
    bool operator[](const UpdateFile& file) const { return set[file.index]; }
    bool operator==(const FirstWriteFlags&) const = default;
};

}  // namespace zeklor
