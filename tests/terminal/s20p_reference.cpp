#include "terminal/s20p_reference.h"

#include "db/cursor.h"
#include "output/interface_file.h"
#include "terminal/mgsst20p.h"

namespace zeklor::test {

namespace {

void append(std::string& out, std::initializer_list<std::string_view> fields) {
    format_record(kMgsst20PLayout, fields, out);
}

// One terminal/reader/weekday: the write test of the nested loop. False when a cursor failed.
bool day_records(const RowRecord& day, Cursor& zones, Cursor& times, std::string& out) {
    const Param zone_params[] = {Param::text(day.view(0)), Param::text(day.view(1)),
                                 Param::text(day.view(2))};
    if (zones.open({}, zone_params).code != 0) return false;
    bool day_written = false;
    for (;;) {
        int rc = zones.fetch().code;
        if (rc != 0 && rc != SQL_NO_DATA) return false;
        const std::string zeitzone(zones.row().view(0));
        const Param time_params[] = {Param::text(zeitzone)};
        if (times.open({}, time_params).code != 0) return false;
        do {
            rc = times.fetch().code;
            if (rc != 0 && rc != SQL_NO_DATA) return false;
            const std::string_view offen_vo = times.row().view(0);
            if (!offen_vo.empty() || (zeitzone.empty() && !day_written)) {
                append(out, {day.view(0), day.view(1), day.view(2), zeitzone, offen_vo,
                             times.row().view(1)});
            }
            day_written = true;
        } while (rc == 0);
        times.close();
        if (zeitzone.empty()) break;
    }
    zones.close();
    return true;
}

}  // namespace

std::optional<std::string> nested_20p_records(Context& ctx,
                                              std::optional<std::string_view> control_area) {
    Cursor days(ctx.db, control_area ? kS20P_Sel : kS20P);
    std::vector<Param> params;
    if (control_area) params.push_back(Param::text(*control_area));
    if (days.open({}, params).code != 0) return std::nullopt;
    Cursor zones(ctx.db, kS20PTagesPlan);
    Cursor times(ctx.db, kS20PUhrZeit);
    std::string out;
    for (;;) {
        const int rc = days.fetch().code;
        if (rc == SQL_NO_DATA) break;
        if (rc != 0 || !day_records(days.row(), zones, times, out)) return std::nullopt;
    }
    return out;
}

}  // namespace zeklor::test
