// The balance record of one badge and the balance value set of its holder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/interface_file.h"

namespace zeklor {

// The fields of a balance record, in record order.
enum SaldField : std::size_t {
    kSaldIdn,  // badge number
    kSaldSto,  // site
    kSaldLiz,  // licence number of the badge
    kSaldMnd,  // tenant number of the badge
    kSaldW01,  // the server's today, yyyymmdd, when a balance-values row was read
    kSaldW02,  // balance account 1
    kSaldW03,  // holiday carry-over UVJ
    kSaldW04,  // ULJ
    kSaldW05,  // UGE
    kSaldW06,  // UVP
    kSaldW07,  // URS
    kSaldW08,  // UAN
    kSaldW09,  // balance accounts 2 to 7
    kSaldW10,
    kSaldW11,
    kSaldW12,
    kSaldW13,
    kSaldW14,
    kSaldW15,  // accounts 1 + 2
    kSaldW16,  // accounts 2 + 3
    kSaldF01,  // flexible fields 1 to 10; F10 also takes the bonus text
    kSaldF10 = kSaldF01 + 9,
    kSaldAkp,  // traffic-light value
    kSaldFieldCount
};

inline constexpr int kFlexFieldCount = 10;

// Flexible field n (1 to 10).
constexpr SaldField flex_field(int n) {
    return static_cast<SaldField>(kSaldF01 + static_cast<std::size_t>(n - 1));
}

// The text of a W field that no read wrote, and of a holiday value of exactly 0: unsigned,
// unlike every other value a read writes.
inline constexpr std::string_view kSaldNumberDefault = "      0,00";
inline constexpr std::string_view kSaldTrafficLightDefault = "   -1";

// 431 columns of fields, then "x" in column 432.
extern const RecordLayout kSaldLayout;

struct SaldRecord {
    SaldRecord() { reset(); }

    std::array<std::string, kSaldFieldCount> fields;
    std::string& operator[](SaldField field) { return fields[field]; }
    const std::string& operator[](SaldField field) const { return fields[field]; }

    // Every field to its default: texts empty, W02 to W16 "      0,00", Akp "   -1".
    void reset();
};

// One holder's values, as the balance reads store them.
struct SaldValues {
    std::string date;                  // yyyymmdd
    std::array<std::int32_t, 7> sa{};  // balance accounts 1 to 7, whole minutes
    double uvj = 0, ulj = 0, uge = 0, uvp = 0, urs = 0, uan = 0;
    double svj = 0, sge = 0, svp = 0, srs = 0, san = 0, sat = 0;
    std::array<double, kFlexFieldCount> field_sums{};  // one per flexible field
    std::int32_t traffic_light = -1;

    // Every number 0, the date empty, the traffic-light value -1.
    void clear() { *this = SaldValues{}; }
};

void Write_Sald(InterfaceFile& out, const SaldRecord& record);

}  // namespace zeklor
