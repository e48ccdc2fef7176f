// A record layout as the list of its fields, each with its width and where its value comes
// from: a column of the cursor's row, the tenant's licence or number, a value the writer gives
// (formatted from the row), or nothing. The file's RecordLayout takes its widths from the
// list, and one writer puts a row's record together from it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "db/cursor.h"
#include "db/tenant_directory.h"
#include "output/interface_file.h"

namespace zeklor {

struct RecordField {
    enum class From { Blank, Column, Licence, Tenant, Given };
    std::size_t width;
    From from = From::Blank;
    std::size_t column = 0;  // of the row, for From::Column
};

constexpr RecordField from_column(std::size_t width, std::size_t column) {
    return {width, RecordField::From::Column, column};
}
constexpr RecordField from_licence(std::size_t width) {
    return {width, RecordField::From::Licence};
}
constexpr RecordField from_tenant(std::size_t width) {
    return {width, RecordField::From::Tenant};
}
constexpr RecordField given(std::size_t width) {
    return {width, RecordField::From::Given};
}

// The widths of `fields`, for the file's RecordLayout.
template <std::size_t N>
constexpr std::array<std::size_t, N> widths_of(const RecordField (&fields)[N]) {
    std::array<std::size_t, N> widths{};
    for (std::size_t i = 0; i < N; ++i) widths[i] = fields[i].width;
    return widths;
}

// Writes the record of `row` as `fields` say, of `tenant` (none for a file without tenant
// loop), the fields From::Given taking `values` in their order.
void write_fields(InterfaceFile& out, const RecordLayout& layout,
                  std::span<const RecordField> fields, const RowRecord& row,
                  const TenantRow* tenant, std::initializer_list<std::string_view> values = {});

}  // namespace zeklor
