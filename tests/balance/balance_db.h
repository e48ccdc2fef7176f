// A suite database with the tables of the balance file, and dates relative to the
// database's own today.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/db_test.h"

namespace zeklor::test {

// How the balance tables declare their personnel numbers, years and account number: as the
// server's tables have them (years and the account number integers, personnel numbers
// text), all as text, or without a type.
enum class Declared { AsServer, Text, Untyped };
inline constexpr Declared kEveryDeclaration[] = {Declared::AsServer, Declared::Text,
                                                 Declared::Untyped};
std::string declaration_name(Declared declared);

class BalanceDbTest : public DbTest {
  protected:
    void SetUp() override;

    // The database's today, shifted by `days`: "YYYY-MM-DD", a date alone (its midnight).
    std::string day(int days = 0) const;
    // Its year: "YYYY".
    std::string year(int days = 0) const;
    // The database's today as yyyymmdd.
    std::string today_text() const;

    // Tenant rows of QVSYSTEM.QVS112MND: number, schema, site (licence 00001).
    struct Tenant {
        std::string number, schema, site;
    };
    void create_tenants(const std::vector<Tenant>& tenants);
    // The badge tables of the system schema (empty) and, per schema, the employee table and
    // the balance tables (empty).
    void create_badge_tables();
    void create_schema_tables(std::string_view schema, Declared declared = Declared::AsServer);

    // A badge with its site, and its holder in `schema`'s employee table.
    struct Badge {
        std::string number, personnel, tenant, site;
        Value valid_from, valid_until;
    };
    void add_badge(std::string_view schema, const Badge& badge);
    void add_site(std::string_view badge, std::string_view site);

    // Rows of the balance tables, columns in table order.
    void add_urv(std::string_view schema,
                 const std::vector<Row>& rows);  // pnr, year, vjr, gur, vtg
    void add_utg(std::string_view schema, const std::vector<Row>& rows);  // pnr, day, gut, vtg, rtg
    void add_sfz(std::string_view schema, const std::vector<Row>& rows);  // pnr, day, ans .. ant
    void add_sfv(std::string_view schema, const std::vector<Row>& rows);  // pnr, year, vtg
    // pnr, day, ztr, then sa1 + vt1 .. sa7 + vt7 as (sa, vt) pairs
    void add_tgb(std::string_view schema, const std::vector<Row>& rows);
    void add_tag(std::string_view schema, const std::vector<Row>& rows);  // pnr, day, akp

    std::chrono::sys_days today_;
};

}  // namespace zeklor::test
