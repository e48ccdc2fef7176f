/*
 * Turns a balance record into one fixed-width output line; the width table is indexed by
 * SaldField, so its order must follow the enum.
 */
#include "balance/sald_record.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace zeklor {

namespace {

constexpr std::size_t kSaldWidths[kSaldFieldCount] = {
    50, 8,  5,  5,  8,                                           // Idn, Sto, Liz, Mnd, W01
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // W02 to W16
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20,                      // F01 to F10
    5};                                                          // Akp
// 76 + 150 + 200 + 5, the sums of the four rows above; a changed width stops the build here.
static_assert(RecordLayout{kSaldWidths}.width_sum() == 431);

}  // namespace

const RecordLayout kSaldLayout{kSaldWidths};

void SaldRecord::reset() {
    for (std::string& field : fields) field.clear();
    // W01 is a date, not a number, so it stays empty until a balance row is read.
    for (std::size_t f = kSaldW02; f <= kSaldW16; ++f) fields[f] = kSaldNumberDefault;
    fields[kSaldAkp] = kSaldTrafficLightDefault;
}

void Write_Sald(InterfaceFile& out, const SaldRecord& record) {
    std::array<std::string_view, kSaldFieldCount> values;
    std::copy(record.fields.begin(), record.fields.end(), values.begin());
    std::string line;
    format_record(kSaldLayout, values, line);
    out.write_line(line);
}

}  // namespace zeklor
