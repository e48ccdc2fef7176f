// The balance field map: which values of the balance value set the flexible fields F01 to
// F10 add up, and under which label, as the installation configures them in "SaldoVKT.ini"
// in the working directory.
//
//   F01=SA1,SA2     a field line: field code F01, up to eight value keys
//   T01=Gleitzeit   a label line for the entry of field 01 (it must follow its field line)
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "balance/sald_record.h"
#include "platform/files.h"

namespace zeklor {

inline constexpr std::size_t kFlexEntryLimit = 9;  // entries of a map, though 10 fields exist
inline constexpr std::size_t kFlexKeySlots = 8;
inline constexpr std::size_t kFlexLabelWidth = 12;
inline constexpr std::size_t kFlexLineLimit = 99;  // characters of one read

struct FlexEntry {
    std::string code;  // the first three characters of its field line, "F01"
    std::string label;
    std::array<std::string, kFlexKeySlots> keys;  // filled from the front; the rest empty
};

struct FlexMap {
    std::vector<FlexEntry> entries;  // in the order read, at most kFlexEntryLimit
};

// "SaldoVKT.ini" in the working directory.
std::filesystem::path flex_map_path();

// Reads the map anew; true when it holds at least one entry. A missing or unreadable file
// gives an empty map; malformed lines are passed over.
bool ReadFlexSald(FlexMap& map, FileSystem& fs,
                  const std::filesystem::path& path = flex_map_path());

// Stores the keys of a field line (without its line end) into `entry`: true when at least
// one was stored. A line with more keys than the entry has slots stores none.
bool ParseFlexKeys(std::string_view line, FlexEntry& entry);

// The value a key stands for; 0 for an unknown or empty key.
double GetFlexValue(std::string_view key, const SaldValues& values);

// Adds each entry's values to its field sum and writes the field: label in 12 characters,
// the sum in the trailing-sign form right-aligned in 8.
void Fill_FlexSald(const FlexMap& map, SaldRecord& record, SaldValues& values);

}  // namespace zeklor
