#include "files/kst.h"

#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// KstNum, KstTxt, KstErf, KstApz
constexpr Column kKstColumns[] = {{31, true}, {31, true}, {51, true}, {8, true}};

// This file has the tenant number before the licence number.
constexpr RecordField kKstFields[] = {
    from_column(30, 0),  // KstNum
    from_tenant(5),
    from_licence(5),
    from_column(7, 3),   // KstApz
    {7},                 // spare
    from_column(30, 1),  // KstTxt
    from_column(50, 2),  // KstErf
};
constexpr auto kKstWidths = widths_of(kKstFields);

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

}  // namespace

const RecordLayout kKstLayout{kKstWidths};

ExportResult Fill_Kst(Context& ctx) {
    return run_tenant_export(ctx, FrameTexts{}, [](Context& c, const TenantRow& tenant) {
        Cursor kst(c.db, kKst);
        return read_cursor(c, kst, tenant.schema, kKstTexts, {}, [&](const RowRecord& row) {
            write_fields(c.out, kKstLayout, kKstFields, row, &tenant);
        });
    });
}

}  // namespace zeklor
