#include "files/kst.h"

#include "frame/export_frame.h"

namespace zeklor {

namespace {

// number, tenant, licence, KstApz, spare, text, changed by
constexpr std::size_t kKstWidths[] = {30, 5, 5, 7, 7, 30, 50};

// KstNum, KstTxt, KstErf, KstApz
constexpr Column kKstColumns[] = {{31, true}, {31, true}, {51, true}, {8, true}};

}  // namespace

// The server orders the numbers case-insensitively; SQLite is told to.
const CursorDecl kKst{
    {R"(SELECT  KstNum, KstTxt, KstErf, KstApz   FROM  %s.O1003KstStelle  WHERE  ((KstSta <> 4 AND KstSta <> 8)           OR KstSta IS NULL)  ORDER BY  KstNum)",
     R"(SELECT KstNum, KstTxt, KstErf, KstApz FROM "%s.O1003KstStelle" WHERE ((KstSta <> 4 AND KstSta <> 8) OR KstSta IS NULL) ORDER BY KstNum COLLATE NOCASE)"},
    kKstColumns,
    Variant::Diagnostic,
    0};

namespace {

constexpr CursorTexts kKstTexts{"Fehler in Fkt. SQL_Open_Kst(). RC: %ld",
                                "Fehler in Fkt. SQL_Fetch_Kst(). RC: %ld"};

// This file has the tenant number before the licence number.
void write_kst_record(InterfaceFile& out, const TenantRow& tenant, const RowRecord& row) {
    out.write(kKstLayout, {row.view(0), tenant.tenant, tenant.licence, row.view(3), "", row.view(1),
                           row.view(2)});
}

}  // namespace

const RecordLayout kKstLayout{kKstWidths};

ExportResult Fill_Kst(Context& ctx) {
    return run_tenant_export(ctx, FrameTexts{}, [](Context& c, const TenantRow& tenant) {
        Cursor kst(c.db, kKst);
        return read_cursor(c, kst, tenant.schema, kKstTexts, {},
                           [&](const RowRecord& row) { write_kst_record(c.out, tenant, row); });
    });
}

}  // namespace zeklor
