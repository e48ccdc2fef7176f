#include "files/mdt.h"

#include <cstdlib>
#include <string>

#include "files/mst_window.h"
#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// licence, tenant, badge, day, function-code text, description, status, short code,
// function-code number
enum MdtColumn : std::size_t {
    kDay,
    kBadge,
    kFcdText,
    kDescription,
    kStatus,
    kFcdShort,
    kFcdNumber
};

// The description (one blank) is not trimmed.
constexpr Column kMdtColumns[] = {{11, true}, {14, true}, {34, true}, {34},
                                  {3, true},  {2, true},  {4, true}};

constexpr RecordField kMdtFields[] = {
    from_licence(5),
    from_tenant(5),
    from_column(13, kBadge),
    from_column(10, kDay),
    from_column(33, kFcdText),
    from_column(33, kDescription),
    given(1),  // the status, as mdt_status gives it
    from_column(1, kFcdShort),
    from_column(3, kFcdNumber),
};
constexpr auto kMdtWidths = widths_of(kMdtFields);

constexpr std::string_view kMdtSqlServer =
    R"(SELECT DISTINCT CONVERT(char(10), BakDtm, 104) as Datum, AswNum, FcdTxt, ' ', BvfGen, FcdKrt, FcdNum FROM %s.Qvs382Bvf, QVSYSTEM.Qvs301Asw, %s.Qvs131Fcd, QVSYSTEM.Qvs133Bak WHERE AswGvo <= current_timestamp AND  (AswGbi >= current_timestamp-1 OR AswGbi is null) AND   AswPnr = BvfPnr AND   BvfGen in (2,3,5,7,9,10) AND   BvfBis >= dateadd(d, -day(current_timestamp)+1, dateadd(m, -15, current_timestamp)) AND   BvfFc1 = FcdNum AND   BakDtm >= BvfVon and BakDtm <= BvfBis AND   FcdKrt is not null and Fcdkrt > ' ' AND   EXISTS (select ztgvon from %s.Qvs329Ztg, %s.Qvs140Azv                where  ztgpnr = bvfpnr                and    ztgvon = bakdtm                and    ztgazt = azvnum                and    azvgvo <= ztgvon                and   (azvgbi is null or ztgvon <= azvgbi)                and    azvsol > 0) ORDER BY AswNum, Datum)";

// Dates are compared as moments (a date alone is its midnight); the short code is compared
// without trailing blanks and the badge order folds case, as on the server. The days of
// one badge come in the order of their dd.mm.yyyy text. Each moment comparison of a day
// column is paired with a plain comparison of the column itself against the day bounds,
// which the moment comparison implies for either stored form of a day; it changes nothing
// in the result but lets an index on the day or on personnel number and day serve the
// calendar join and the day-entry test.
const std::string kMdtSqlite =
    R"(SELECT DISTINCT strftime('%d.%m.%Y', BakDtm) AS Datum, AswNum, FcdTxt, ' ', BvfGen, )"
    R"(FcdKrt, FcdNum FROM "%s.Qvs382Bvf", "QVSYSTEM.Qvs301Asw", "%s.Qvs131Fcd", )"
    R"("QVSYSTEM.Qvs133Bak" WHERE datetime(AswGvo) <= datetime('now','localtime') AND )"
    R"((datetime(AswGbi) >= datetime('now','localtime','-1 day') OR AswGbi IS NULL) AND )"
    R"(AswPnr = BvfPnr AND BvfGen IN (2,3,5,7,9,10) AND datetime(BvfBis) >= )" +
    sqlite_window_start(kSqliteNow) +
    R"( AND BvfFc1 = FcdNum AND BakDtm >= date(BvfVon) AND BakDtm < date(BvfBis, '+1 day') AND )"
    R"(datetime(BakDtm) >= datetime(BvfVon) AND datetime(BakDtm) <= datetime(BvfBis) AND )"
    R"(FcdKrt IS NOT NULL AND rtrim(FcdKrt) > ' ' AND EXISTS (SELECT ztgvon FROM )"
    R"("%s.Qvs329Ztg", "%s.Qvs140Azv" WHERE ztgpnr = bvfpnr AND ztgvon >= date(bakdtm) AND )"
    R"(ztgvon < date(bakdtm, '+1 day') AND datetime(ztgvon) = datetime(bakdtm) AND )"
    R"(ztgazt = azvnum AND datetime(azvgvo) <= datetime(ztgvon) AND )"
    R"((azvgbi IS NULL OR datetime(ztgvon) <= datetime(azvgbi)) AND azvsol > 0) )"
    R"(ORDER BY AswNum COLLATE NOCASE, Datum)";

}  // namespace

const CursorDecl kMdt{{kMdtSqlServer, kMdtSqlite}, kMdtColumns, Variant::Diagnostic, 0};

namespace {

constexpr CursorTexts kMdtTexts{"Fehler in Fkt. SQLOpenMdt(). RC: %ld",
                                "Fehler in Fkt. SQLFetchMdt(). RC: %ld"};

constexpr FrameTexts kMdtFrameTexts{.tenant_line = "Schema: %s  Lizenz: %s  Mandant: %s"};

void write_mdt_record(InterfaceFile& out, const TenantRow& tenant, const RowRecord& row) {
    write_fields(out, kMdtLayout, kMdtFields, row, &tenant, {mdt_status(row.text(kStatus))});
}

}  // namespace

const RecordLayout kMdtLayout{kMdtWidths};

std::string_view mdt_status(const char* fetched) {
    switch (std::strtol(fetched, nullptr, 10)) {
        case 2:
        case 5:
            return "2";
        case 3:
        case 7:
        case 9:
        case 10:
            return "3";
        default:
            return "0";
    }
}

ExportResult Fill_Mdt(Context& ctx) {
    return run_tenant_export(ctx, kMdtFrameTexts, [](Context& c, const TenantRow& tenant) {
        Cursor mdt(c.db, kMdt);
        return read_cursor(c, mdt, tenant.schema, kMdtTexts, {},
                           [&](const RowRecord& row) { write_mdt_record(c.out, tenant, row); });
    });
}

}  // namespace zeklor
