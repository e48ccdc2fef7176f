// One authorisation-class assignment of a badge, and the badge class list: the class rows
// of the badge last written to the class update file, which the selective run reads to
// learn the classes whose control areas it must export. Kept apart from bkl.h so that the
// process state can hold the list without depending on the exporter.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace zeklor {

// The five fields of one assignment, as written to the class file.
struct AswBklRecord {
    std::string badge;                // BKLASW
    std::string authorisation_class;  // BKLBKL
    std::string licence;              // BKLLIZ
    std::string tenant;               // BKLMND
    std::string stm;                  // BKLSTM as its decimal text
    void clear() { *this = AswBklRecord{}; }
    bool operator==(const AswBklRecord&) const = default;
};

// Grown one slot at a time by the class writer before each fetch, the slot given back when
// the fetch delivers no row; read and emptied by the selective run after each job row.
class AswBklList {
  public:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    const std::vector<AswBklRecord>& rows() const { return rows_; }
    std::size_t count() const { return rows_.size(); }
    void clear() { rows_.clear(); }

    // One more slot at the end; false when the memory cannot be had (or the slot limit
    // is reached), the list unchanged.
    bool grow();
    // Gives the last slot back (nothing when empty).
    void give_back();
    // The last slot; only after a successful grow().
    AswBklRecord& last() { return rows_.back(); }

    // Slots the list may grow to, probe slot included: stands for the memory of the
    // machine, so that a list that cannot grow can be shown.
    void set_slot_limit(std::size_t limit) { slot_limit_ = limit; }

  private:
    std::vector<AswBklRecord> rows_;
    std::size_t slot_limit_ = kUnlimited;
};

}  // namespace zeklor
