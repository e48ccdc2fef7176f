#include "files/mst.h"

#include <cstdlib>

#include "files/mst_window.h"
#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// licence, tenant, badge, status, period, function-code text, description, short code,
// cost centre, start date, department, start time, function-code number
enum MstColumn : std::size_t {
    kBadge,
    kStatus,
    kPeriod,
    kFcdText,
    kDescription,
    kFcdShort,
    kCostCentre,
    kStartDate,
    kDepartment,
    kStartTime,
    kFcdNumber
};

// The description (one blank) and the start time are not trimmed.
constexpr Column kMstColumns[] = {{14, true}, {3, true}, {24, true}, {34, true},
                                  {34},       {2, true}, {51, true}, {9, true},
                                  {31, true}, {6},       {4, true}};

constexpr RecordField kMstFields[] = {
    from_licence(5),
    from_tenant(5),
    from_column(13, kBadge),
    given(1),  // the status, as mst_status gives it
    from_column(23, kPeriod),
    from_column(33, kFcdText),
    from_column(33, kDescription),
    from_column(1, kFcdShort),
    from_column(50, kCostCentre),
    from_column(8, kStartDate),
    from_column(30, kDepartment),
    given(4),  // the start time, as mst_start_time gives it
    from_column(3, kFcdNumber),
};
constexpr auto kMstWidths = widths_of(kMstFields);

// An employee without a badge valid now is named by the tenant number (bound), an
// underscore and the personnel number. Periods count when they end on or after the window
// start; the employee's assignment must be valid on the period's first day.
const std::string kMstSqlServer =
    "SELECT DISTINCT COALESCE(AswNum, ? + '_' + CONVERT(varchar(30), PnrNum)), BvfGen, "
    "CONVERT(varchar(10), BvfVon, 104) + ' - ' + CONVERT(varchar(10), BvfBis, 104), FcdTxt, ' ', "
    "FcdKrt, BvfKst, CONVERT(varchar(8), BvfVon, 112), ZuoAbt, CONVERT(varchar(5), BvfUh1, 114), "
    "FcdNum FROM %s.qvs382bvf, %s.qvs131fcd, %s.qvs311zuo, %s.qvs300pnr LEFT OUTER JOIN "
    "qvsystem.qvs301asw ON PnrNum = AswPnr AND AswGvo <= current_timestamp AND (AswGbi IS NULL "
    "OR AswGbi >= current_timestamp - 1) WHERE BvfPnr = PnrNum AND BvfFc1 = FcdNum AND BvfBis >= " +
    sql_server_window_start(kSqlServerNow) +
    " AND BvfGen < 16 AND FcdKrt IS NOT NULL AND FcdKrt > ' ' AND PnrNum = ZuoPnr AND ZuoGvo <= "
    "BvfVon AND (ZuoGbi IS NULL OR ZuoGbi >= BvfVon) ORDER BY 1, 8";

// Dates are compared as moments (a date alone is its midnight); the short code is compared
// without trailing blanks and the badge order folds case, as on the server.
const std::string kMstSqlite =
    R"(SELECT DISTINCT COALESCE(AswNum, ? || '_' || PnrNum), BvfGen, )"
    R"(strftime('%d.%m.%Y', BvfVon) || ' - ' || strftime('%d.%m.%Y', BvfBis), FcdTxt, ' ', )"
    R"(FcdKrt, BvfKst, strftime('%Y%m%d', BvfVon), ZuoAbt, strftime('%H:%M', BvfUh1), FcdNum )"
    R"(FROM "%s.qvs382bvf", "%s.qvs131fcd", "%s.qvs311zuo", "%s.qvs300pnr" LEFT JOIN )"
    R"("QVSYSTEM.qvs301asw" ON PnrNum = AswPnr AND datetime(AswGvo) <= datetime('now','localtime') )"
    R"(AND (AswGbi IS NULL OR datetime(AswGbi) >= datetime('now','localtime','-1 day')) )"
    R"(WHERE BvfPnr = PnrNum AND BvfFc1 = FcdNum AND datetime(BvfBis) >= )" +
    sqlite_window_start(kSqliteNow) +
    R"( AND BvfGen < 16 AND FcdKrt IS NOT NULL AND rtrim(FcdKrt) > ' ' AND PnrNum = ZuoPnr )"
    R"(AND datetime(ZuoGvo) <= datetime(BvfVon) AND (ZuoGbi IS NULL OR datetime(ZuoGbi) >= )"
    R"(datetime(BvfVon)) ORDER BY 1 COLLATE NOCASE, 8)";

}  // namespace

const CursorDecl kMst{{kMstSqlServer, kMstSqlite}, kMstColumns, Variant::Diagnostic, 1};

namespace {

constexpr CursorTexts kMstTexts{"Fehler in Fkt. SQLOpenMst(). RC: %ld",
                                "Fehler in Fkt. SQLFetchMst(). RC: %ld"};

constexpr FrameTexts kMstFrameTexts{.open_failed = "Oeffnen der Datei %s fehlgeschlagen."};

void write_mst_record(InterfaceFile& out, const TenantRow& tenant, const RowRecord& row) {
    const std::string start_time = mst_start_time(row.view(kStartTime));
    write_fields(out, kMstLayout, kMstFields, row, &tenant,
                 {mst_status(row.text(kStatus)), start_time});
}

}  // namespace

const RecordLayout kMstLayout{kMstWidths};

std::string_view mst_status(const char* fetched) {
    // written status of 8, 9, ..., 15
    constexpr std::string_view kMapped[] = {"4", "7", "3", "4", "4", "6", "7", "7"};
    long status = std::strtol(fetched, nullptr, 10);
    if (status >= 8 && status <= 15) return kMapped[status - 8];
    return fetched;
}

std::string mst_start_time(std::string_view hh_mi) {
    std::string out(hh_mi.substr(0, 2));
    if (hh_mi.size() > 3) out.append(hh_mi.substr(3, 2));
    return out;
}

ExportResult Fill_Mst(Context& ctx) {
    return run_tenant_export(ctx, kMstFrameTexts, [](Context& c, const TenantRow& tenant) {
        Cursor mst(c.db, kMst);
        const Param tenant_number[] = {Param::text(tenant.tenant)};
        return read_cursor(c, mst, tenant.schema, kMstTexts, tenant_number,
                           [&](const RowRecord& row) { write_mst_record(c.out, tenant, row); });
    });
}

}  // namespace zeklor
