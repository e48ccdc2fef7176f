/*
 * Reads tenants and the base version from the suite database, with each query written once for SQL
 * Server and once for SQLite. A caller steps through the tenant cursor row by row, and each
 * fetched row is checked against the field widths before it is copied. The two lookups bind their
 * values, run once and change the caller's variable only at the steps named in their code.
 */
#include "db/tenant_directory.h"

#include "log/run_log.h"
#include "platform/numbers.h"
#include "util/text.h"

namespace zeklor {

namespace {

constexpr Column kTenantColumns[] = {{31}, {31}, {51}, {6}};

constexpr Column kSchemaColumns[] = {{31, true}};
constexpr Column kVersionColumns[] = {{11}};

bool fits(std::string_view value, std::size_t width) {
    return trim_right(value).size() <= width;
}

}  // namespace

// SQL Server ignores trailing blanks when it compares, so the SQLite text trims both sides to
// match the same rows. The quotes make the dotted name one table name, which SQLite would
// otherwise read as database and table.
const LookupDecl kSchemaLookup{
    {"SELECT MndSch FROM QVSYSTEM.Qvs112Mnd WHERE MndNum = ? AND MndLiz = ?",
     R"(SELECT MndSch FROM "QVSYSTEM.Qvs112Mnd" WHERE rtrim(MndNum) = rtrim(?) AND rtrim(MndLiz) = rtrim(?))"},
    kSchemaColumns,
    2};

// MAX without GROUP BY gives one row even when no product matches. Its value is then NULL, because
// the inner COALESCE replaces only the NULL versions of existing rows.
const LookupDecl kBaseVersionLookup{
    {"SELECT MAX(COALESCE(LIZVER, '00.00')) FROM QVSYSTEM.QVS110LIZ WHERE LIZPRD LIKE ?",
     R"(SELECT MAX(COALESCE(LIZVER, '00.00')) FROM "QVSYSTEM.QVS110LIZ" WHERE LIZPRD LIKE ?)"},
    kVersionColumns,
    1,
    {FailureCode::Native, FailureCode::Native}};

const CursorDecl kTenantCursor{
    {" SELECT  MNDLIZ, MNDNUM, MNDSCH, MNDSTO  FROM   qvsystem.qvs112mnd   WHERE MNDKON = 0 AND "
     "MNDSCH is not NULL ",
     R"( SELECT MNDLIZ, MNDNUM, MNDSCH, MNDSTO FROM "qvsystem.qvs112mnd" WHERE MNDKON = 0 AND MNDSCH IS NOT NULL )"},
    kTenantColumns,
    Variant::Plain,
    0,
    true};

int read_tenant_row(const RowRecord& row, TenantRow& tenant, RunLog& log) {
    std::string_view licence = row.view(0), number = row.view(1), schema = row.view(2),
                     site = row.view(3);
    // The cut flags are needed besides the widths, as a value shortened on reading can seem to
    // fit.
    if (!fits(licence, TenantRow::kLicenceWidth) || !fits(number, TenantRow::kTenantWidth) ||
        !fits(schema, TenantRow::kSchemaWidth) || !fits(site, TenantRow::kSiteWidth) ||
        row.was_cut(0) || row.was_cut(1) || row.was_cut(2) || row.was_cut(3)) {
        log.logf("Mandantensatz zu lang fuer seine Felder (Lizenz '%s', Mandant '%s')",
                 licence.substr(0, 30), number.substr(0, 30));
        return -1;
    }
    // Trailing blanks within the width stay: "12" followed by eight blanks is stored as "12" and
    // three blanks.
    tenant.licence = licence.substr(0, TenantRow::kLicenceWidth);
    tenant.tenant = number.substr(0, TenantRow::kTenantWidth);
    tenant.schema = schema.substr(0, TenantRow::kSchemaWidth);
    tenant.site = site.substr(0, TenantRow::kSiteWidth);
    return 0;
}

DbStatus SQLFetchQvs112Mnd(Cursor& tenants, TenantRow& tenant, RunLog& log) {
    DbStatus fetched = tenants.fetch();
    if (!fetched.ok()) return fetched;
    return {read_tenant_row(tenants.row(), tenant, log), {}};
}

DbStatus SQLGetSchema(Session& session, std::string_view tenant_number,
                      std::string_view licence_number, std::string& schema) {
    // The order follows the question marks: MndNum first, then MndLiz.
    const Param params[] = {Param::text(tenant_number), Param::text(licence_number)};
    RowRecord row(kSchemaLookup.columns);
    LookupOutcome outcome = run_lookup(session, kSchemaLookup, {}, params, row);
    if (outcome.step == LookupOutcome::Row) {
        if (row.view(0).size() > TenantRow::kSchemaWidth || row.was_cut(0)) return {-1, {}};
        schema = row.view(0);
    }
    return lookup_result(kSchemaLookup, std::move(outcome));
}

DbStatus SQLGetBaseVersion(Session& session, std::string_view pattern, double& base_version) {
    const Param params[] = {Param::text(pattern)};
    RowRecord row(kBaseVersionLookup.columns);
    LookupOutcome outcome = run_lookup(session, kBaseVersionLookup, {}, params, row);
    if (outcome.step == LookupOutcome::Row) base_version = read_c_number(row.text(0));
    // Only a failed fetch resets the version to 0; other failures leave it as it was.
    if (outcome.step == LookupOutcome::FetchFailed) base_version = 0;
    return lookup_result(kBaseVersionLookup, std::move(outcome));
}

}  // namespace zeklor
