/*
 * Exports the system tenant table as fixed-width records, one per row. The frame opens the target
 * file and then calls the body, which reads the cursor and hands each row to the record writer.
 * All columns go out as fetched except the change date, which is first reduced to its digits. The
 * select list, the column list and the indices in the field list are tied by position, so a change
 * to one needs the others.
 */
#include "files/mnd.h"

#include "frame/export_frame.h"
#include "frame/record_fields.h"

namespace zeklor {

namespace {

// licence, tenant, name, status, change date (text of style 120), changed by
constexpr Column kMndColumns[] = {{6}, {6}, {51}, {6}, {31}, {51}};

constexpr RecordField kMndFields[] = {
    from_column(5, 0),  from_column(5, 1), from_column(50, 2), from_column(5, 3),
    given(14),  // the change date as yyyymmddhhmiss
    from_column(50, 5),
};
constexpr auto kMndWidths = widths_of(kMndFields);

}  // namespace

// Both dialects deliver the change date as "yyyy-mm-dd hh:mi:ss", the form mnd_change_time cuts by
// position. The table is named in full, with no "%s" for a schema.
const CursorDecl k112Mnd{
    {" SELECT DISTINCT  MNDLIZ   \t     AS Mnd_Lizenz,  MNDNUM          AS Mnd_Nr, MNDNA1         "
     " AS Mnd_Bezeichnung,  MNDSTA          AS Mnd_Status,  convert(varchar(20),MNDDAT, 120)  AS "
     "Aenderungsdatum,  MNDERF          AS Aenderung_durch  FROM QVSYSTEM.QVS112MND ",
     R"( SELECT DISTINCT MNDLIZ AS Mnd_Lizenz, MNDNUM AS Mnd_Nr, MNDNA1 AS Mnd_Bezeichnung, MNDSTA AS Mnd_Status, datetime(MNDDAT) AS Aenderungsdatum, MNDERF AS Aenderung_durch FROM "QVSYSTEM.QVS112MND" )"},
    kMndColumns,
    Variant::Plain,
    0};

namespace {

constexpr CursorTexts k112MndTexts{"Fehler in Fkt. SQLOpen112Mnd(). RC: %ld",
                                   "Fehler in Fkt. SQLFetch112Mnd(). RC: %ld"};

void Write_MNDSTAMM(InterfaceFile& out, const RowRecord& row) {
    std::string change_time = mnd_change_time(row.view(4));
    write_fields(out, kMndLayout, kMndFields, row, nullptr, {change_time});
}

}  // namespace

const RecordLayout kMndLayout{kMndWidths};

std::string mnd_change_time(std::string_view text) {
    // (start, length) of year, month, day, hour, minute, second
    constexpr std::pair<std::size_t, std::size_t> kPieces[] = {{0, 4},  {5, 2},  {8, 2},
                                                               {11, 2}, {14, 2}, {17, 2}};
    std::string out;
    for (auto [start, length] : kPieces) {
        // Ends at the first piece that lies beyond the text, as substr throws for a start past the
        // end. "2024-03-05 14:07:09" gives 20240305140709, "2024-03-05" gives 20240305, and an
        // empty text stays empty.
        if (start >= text.size()) break;
        out.append(text.substr(start, length));
    }
    return out;
}

ExportResult Fill_MNDSTAMM(Context& ctx) {
    return run_export(ctx, FrameTexts{}, [](Context& c) {
        Cursor mnd(c.db, k112Mnd);
        return read_cursor(c, mnd, kSystemSchema, k112MndTexts, {},
                           [&c](const RowRecord& row) { Write_MNDSTAMM(c.out, row); });
    });
}

}  // namespace zeklor
