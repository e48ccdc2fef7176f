// Tenants of the suite database, the schema lookup of one tenant, the base version.
#pragma once

#include <string>
#include <string_view>

#include "db/cursor.h"

namespace zeklor {

class RunLog;

// The schema the texts of the files without a tenant loop are made for; a tenant's own
// tables are in its schema (TenantRow::schema).
inline constexpr std::string_view kSystemSchema = "QUORVALIS";

// One tenant as the tenant cursor lists it, or as a selective job's row names it (licence,
// tenant number and the schema looked up for them; no site). An exporter is handed the
// tenant it works on.
struct TenantRow {
    static constexpr std::size_t kLicenceWidth = 5;
    static constexpr std::size_t kTenantWidth = 5;
    static constexpr std::size_t kSchemaWidth = 20;
    static constexpr std::size_t kSiteWidth = 5;

    std::string licence;
    std::string tenant;
    std::string schema;
    std::string site;
    void clear() { licence.clear(), tenant.clear(), schema.clear(), site.clear(); }
};

// The tenant cursor (plain): every tenant with MNDKON 0 and a schema, in server order.
extern const CursorDecl kTenantCursor;
// The schema of a tenant (tenant and licence number bound); the base version (the product
// pattern bound).
extern const LookupDecl kSchemaLookup;
extern const LookupDecl kBaseVersionLookup;

// Copies the fetched tenant cursor row into `tenant`. A value whose text (trailing blanks
// aside) does not fit its field is refused: logged, and -1.
int read_tenant_row(const RowRecord& row, TenantRow& tenant, RunLog& log);

// Fetches the next tenant: 0, 100 or -1 as the tenant cursor does.
DbStatus SQLFetchQvs112Mnd(Cursor& tenants, TenantRow& tenant, RunLog& log);

// The schema of one tenant, trailing blanks removed: 0 found, 100 no such tenant (the field
// unchanged), -1 or the native error code on failure. A schema of more than 20 characters
// is refused with -1.
DbStatus SQLGetSchema(Session& session, std::string_view tenant_number,
                      std::string_view licence_number, std::string& schema);

// The highest installed version of the products matching `pattern`: 0 set, 100 no row,
// otherwise the native error code (or -1).
DbStatus SQLGetBaseVersion(Session& session, std::string_view pattern, double& base_version);

}  // namespace zeklor
