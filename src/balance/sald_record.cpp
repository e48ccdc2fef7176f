/*
 * Lays out the balance record as fixed-width columns, sets its fields to their defaults and writes
 * them in enum order under that layout.
 */
#include "balance/sald_record.h"

namespace zeklor {

namespace {

constexpr std::size_t kSaldWidths[kSaldFieldCount] = {
    50, 8,  5,  5,  8,                                           // Idn, Sto, Liz, Mnd, W01
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // W02 to W16
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20,                      // F01 to F10
    5};                                                          // Akp
// 76 for the first five fields, 150 for W02 to W16, 200 for F01 to F10 and 5 for Akp.
static_assert(RecordLayout{kSaldWidths}.width_sum() == 431);

}  // namespace

const RecordLayout kSaldLayout{kSaldWidths};

void SaldRecord::reset() {
    for (std::string& field : fields) field.clear();
    // W01 holds a date, so it stays empty and the numeric default starts at W02.
    for (std::size_t f = kSaldW02; f <= kSaldW16; ++f) fields[f] = kSaldNumberDefault;
    fields[kSaldAkp] = kSaldTrafficLightDefault;
}

void Write_Sald(InterfaceFile& out, const SaldRecord& record) {
    const auto& f = record.fields;
    out.write(kSaldLayout,
              {f[0],  f[1],  f[2],  f[3],  f[4],  f[5],  f[6],  f[7],  f[8],  f[9],  f[10],
               f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19], f[20], f[21],
               f[22], f[23], f[24], f[25], f[26], f[27], f[28], f[29], f[30]});
}

}  // namespace zeklor
