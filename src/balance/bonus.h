// The bonus data of the bonus site: per personnel number two percentages of the bonus
// system, shown as a bonus text in the last flexible field. They come from a text file of
// the transfer directory, loaded for each tenant of the site and released at its end.
//
//   4711 12.5 98    personnel number, "ZG" and "ZK" percentage, separated by spaces
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "balance/sald_record.h"
#include "log/run_log.h"
#include "platform/files.h"

namespace zeklor {

inline constexpr std::string_view kBonusSite = "42381";
inline constexpr std::size_t kBonusLineLimit = 49;  // characters of one read
inline constexpr std::size_t kBonusValueWidth = 5;  // characters of a percentage shown

struct BonusEntry {
    std::string personnel_number;
    std::string text;  // "ZG %5s%%  ZK %5s%%": 20 characters
};

struct BonusTable {
    std::vector<BonusEntry> entries;
    bool empty() const { return entries.empty(); }
    // Frees the table; its count is 0 afterwards.
    void release() { std::vector<BonusEntry>().swap(entries); }
};

// "../../transfer/ZUNB/PraemienZUNB.txt" from the working directory.
std::filesystem::path bonus_file_path();

// The entry of one line of the bonus file (without its line end). `cut` tells that the
// read was full, so that the line's last character is the last one read, not its end.
BonusEntry parse_bonus_line(std::string_view line, bool cut);

// Reads the file into a new table, replacing any loaded one: true when it was read to its
// end (an empty file too), false otherwise, the table then empty. Failures are logged.
bool ReadPraemien(BonusTable& table, RunLog& log, FileSystem& fs,
                  const std::filesystem::path& path = bonus_file_path());

// The bonus text of the first entry with exactly this personnel number into F10; without
// one the record stays as it is.
void FindPraemie(const BonusTable& table, std::string_view personnel_number, SaldRecord& record);

}  // namespace zeklor
