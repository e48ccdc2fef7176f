// The installed product versions QVSYSTEM.QVS110LIZ.
//
// The base product is installed in several parts, "3633-001-*", whose highest version is
// 05.90 (listed between lower ones, and one part without a version); another product has a
// higher version, which a lookup of the base product must not take.
#include <array>

#include "demo.h"

namespace zeklor::demo {

namespace {

constexpr std::array kColumns{
    Column{"LIZPRD", ColumnType::Text},
    Column{"LIZVER", ColumnType::Text},
};

struct ProductVersion {
    std::string_view product;
    std::optional<std::string_view> version;
};

constexpr std::array<ProductVersion, 6> kProducts{{
    {"3633-001-01", "05.40"},
    {"3633-001-02", "05.90"},
    {"3633-001-03", std::nullopt},
    {"3633-001-04", "05.60"},
    {"3633-002-01", "06.10"},
    {"4711-000", "01.20"},
}};

}  // namespace

void generate_product_versions(Database& db, DemoContext& /*context*/) {
    TableWriter table(db, "QVSYSTEM", "QVS110LIZ", kColumns);
    for (const ProductVersion& row : kProducts) {
        table.add({row.product, row.version});
    }
}

}  // namespace zeklor::demo
