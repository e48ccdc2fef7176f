#include "files/fcd.h"

#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// licence, tenant, number, short code, text, type, FcdFcd
// FcdNum, FcdKrt, FcdTxt, FcdTyp, FcdFcd
constexpr Column kFcdColumns[] = {{4, true}, {3, true}, {51, true}, {6, true}, {6, true}};

constexpr RecordField kFcdFields[] = {
    from_licence(5),    from_tenant(5), from_column(3, 0),  // FcdNum
    from_column(2, 1),                                      // FcdKrt
    from_column(50, 2),                                     // FcdTxt
    from_column(5, 3),                                      // FcdTyp
    given(5),                                               // FcdFcd, -9 when missing
};
constexpr auto kFcdWidths = widths_of(kFcdFields);

}  // namespace

const CursorDecl kFcd{
    {"SELECT FcdNum, FcdKrt, FcdTxt, FcdTyp, FcdFcd FROM %s.QVs131Fcd WHERE FcdMap = 1 ORDER BY "
     "FcdNum",
     R"(SELECT FcdNum, FcdKrt, FcdTxt, FcdTyp, FcdFcd FROM "%s.QVs131Fcd" WHERE FcdMap = 1 ORDER BY FcdNum)"},
    kFcdColumns,
    Variant::Diagnostic,
    0};

namespace {

constexpr CursorTexts kFcdTexts{"Fehler in Fkt. SQLOpenFcd(). RC: %ld",
                                "Fehler in Fkt. SQLFetchFcd(). RC: %ld"};

void write_fcd_record(InterfaceFile& out, const TenantRow& tenant, const RowRecord& row) {
    // A missing FcdFcd (NULL, empty or blank, trimmed to empty) is written as -9.
    std::string_view fcd = row.view(4).empty() ? "-9" : row.view(4);
    write_fields(out, kFcdLayout, kFcdFields, row, &tenant, {fcd});
}

}  // namespace

const RecordLayout kFcdLayout{kFcdWidths};

ExportResult Fill_Fcd(Context& ctx) {
    return run_tenant_export(ctx, FrameTexts{}, [](Context& c, const TenantRow& tenant) {
        Cursor fcd(c.db, kFcd);
        return read_cursor(c, fcd, tenant.schema, kFcdTexts, {},
                           [&](const RowRecord& row) { write_fcd_record(c.out, tenant, row); });
    });
}

}  // namespace zeklor
