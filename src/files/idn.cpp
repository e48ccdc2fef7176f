#include "files/idn.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "db/block_lookup.h"
#include "files/mnd.h"
#include "frame/export_frame.h"
#include "frame/update_file.h"

namespace zeklor {

namespace {

// A field of the badge record: its width, and the column of the badge cursor it is taken
// from, read a character wider than the field unless `capacity` says otherwise; the fields of
// no column are blank or filled by the lookups.
struct IdsFieldDecl {
    std::size_t width;
    int column = -1;
    std::size_t capacity = 0;
};

// In record order (IdsField).
constexpr IdsFieldDecl kIdsFields[kIdsFieldCount] = {
    {50, 0},       // aswnum
    {8, 1},        // awvsto
    {8, 2},        // aswgvo as yyyymmdd
    {8, 3},        // aswgbi as yyyymmdd
    {8, 4},        // aswpnr
    {50, 5},       // pnrnam
    {5, 6},        // pnrspr
    {5, 7},        // aswbkl
    {32, 8},       // aswpin
    {5, 9},        // awvcod
    {5, 10},       // aswgrp
    {5, 11},       // aswliz
    {5, 12},       // aswmnd
    {2, 13},       // aswatp
    {50, 14},      // aswaan
    {2, 15},       // pnrmta
    {10, 16},      // pnrsal
    {5},           // reserved, blank
    {5, 17},       // aswsta
    {14, 18, 20},  // aswdat read as "yyyy-mm-dd hh:mi:ss", written yyyymmddhhmiss
    {50, 19},      // aswerf
    {1},           // BsvMap of its lookup
    {30},          // cost centre of the personnel lookup
    {3},           // calendar of the personnel lookup
};

constexpr std::size_t kIdsColumnCount = 20;

constexpr std::array<std::size_t, kIdsFieldCount> ids_widths() {
    std::array<std::size_t, kIdsFieldCount> widths{};
    for (std::size_t i = 0; i < kIdsFieldCount; ++i) widths[i] = kIdsFields[i].width;
    return widths;
}

constexpr std::array<Column, kIdsColumnCount> ids_columns() {
    std::array<Column, kIdsColumnCount> columns{};
    for (const IdsFieldDecl& field : kIdsFields) {
        if (field.column < 0) continue;
        const std::size_t capacity = field.capacity != 0 ? field.capacity : field.width + 1;
        columns[static_cast<std::size_t>(field.column)] = Column{capacity};
    }
    return columns;
}

// Every column of the badge cursor feeds one field.
constexpr bool ids_columns_complete() {
    std::array<int, kIdsColumnCount> uses{};
    for (const IdsFieldDecl& field : kIdsFields) {
        if (field.column >= 0) ++uses[static_cast<std::size_t>(field.column)];
    }
    for (int n : uses) {
        if (n != 1) return false;
    }
    return true;
}
static_assert(ids_columns_complete());

constexpr std::array<std::size_t, kIdsFieldCount> kIdsWidths = ids_widths();
static_assert(RecordLayout{kIdsWidths}.width_sum() == 366);
constexpr std::array<Column, kIdsColumnCount> kIdsColumns = ids_columns();

constexpr Column kBsvMapColumns[] = {{2}};

constexpr std::size_t kCalendarWidth = 3;

constexpr Column kKstColumns[] = {{30, true}};

// The calendar is read wider than its field, so that a longer one is seen rather than cut.
constexpr Column kKstKalColumns[] = {{30, true}, {33, true}};

}  // namespace

// Valid now: started no later than the server's current moment and ended less than a day
// before it (or open-ended). The SQLite texts compare dates normalised by datetime(), as a
// date alone means its midnight, and trim the bound values, which the server compares
// padded; the joins compare the keys as stored.
#define ZEKLOR_IDS_SQLSERVER_COLUMNS                                                         \
    "aswnum, awvsto, CONVERT(char(8), aswgvo, 112), CONVERT(char(8), aswgbi, 112), aswpnr, " \
    "pnrnam, pnrspr, aswbkl, aswpin, awvcod, aswgrp, aswliz, aswmnd, aswatp, aswaan, "       \
    "pnrmta, pnrsal, aswsta, CONVERT(char(19), aswdat, 120), aswerf"
#define ZEKLOR_IDS_SQLSERVER_VALID \
    "aswgvo <= getdate() AND (aswgbi IS NULL OR aswgbi >= dateadd(day, -1, getdate()))"
// The badge read, of a tenant's badges and, with `keys` joined, of those whose numbers they
// hold: `position` the columns before the read's (a key's position), `keys` the rows of keys
// the tables follow.
#define ZEKLOR_IDS_SQLSERVER_READ(position, keys)                                            \
    "SELECT DISTINCT " position ZEKLOR_IDS_SQLSERVER_COLUMNS " FROM " keys                   \
    "qvsystem.qvs301asw, qvsystem.qvs113awv, %s.qvs300pnr WHERE aswnum = awvnum AND aswpnr " \
    "= pnrnum AND aswmnd = ? AND " ZEKLOR_IDS_SQLSERVER_VALID
#define ZEKLOR_IDS_SQLSERVER ZEKLOR_IDS_SQLSERVER_READ("", "")
// The badge of a selective run is found by its number, not among all badges of its tenant:
// its SQLite text keeps the tenant's index out of the plan ("+").
#define ZEKLOR_IDS_SQLITE_COLUMNS                                                              \
    "aswnum, awvsto, strftime('%Y%m%d', aswgvo), strftime('%Y%m%d', aswgbi), aswpnr, pnrnam, " \
    "pnrspr, aswbkl, aswpin, awvcod, aswgrp, aswliz, aswmnd, aswatp, aswaan, pnrmta, pnrsal, " \
    "aswsta, datetime(aswdat), aswerf"
#define ZEKLOR_IDS_SQLITE_VALID                                               \
    "datetime(aswgvo) <= datetime('now','localtime') AND (aswgbi IS NULL OR " \
    "datetime(aswgbi) >= datetime('now','localtime','-1 day'))"
#define ZEKLOR_IDS_SQLITE_READ(position, keys, tenant)                                        \
    "SELECT DISTINCT " position ZEKLOR_IDS_SQLITE_COLUMNS " FROM " keys                       \
    "\"qvsystem.qvs301asw\", \"qvsystem.qvs113awv\", \"%s.qvs300pnr\" WHERE aswnum = awvnum " \
    "AND aswpnr = pnrnum AND " tenant " = rtrim(?) AND " ZEKLOR_IDS_SQLITE_VALID
#define ZEKLOR_IDS_SQLITE ZEKLOR_IDS_SQLITE_READ("", "", "rtrim(aswmnd)")
// The badge read of one badge, its number compared with `badge` (its marker, or a key's).
#define ZEKLOR_IDS_SEL_SQLSERVER(position, keys, badge) \
    ZEKLOR_IDS_SQLSERVER_READ(position, keys) " AND awvnum = " badge
#define ZEKLOR_IDS_SEL_SQLITE(position, keys, badge)         \
    ZEKLOR_IDS_SQLITE_READ(position, keys, "+rtrim(aswmnd)") \
    " AND rtrim(awvnum) = rtrim(" badge ") COLLATE NOCASE"

const CursorDecl kIds{{ZEKLOR_IDS_SQLSERVER, ZEKLOR_IDS_SQLITE}, kIdsColumns, Variant::Plain, 1};

const CursorDecl kIdsSel{
    .query = {ZEKLOR_IDS_SEL_SQLSERVER("", "", "?"), ZEKLOR_IDS_SEL_SQLITE("", "", "?")},
    .columns = kIdsColumns,
    .variant = Variant::Plain,
    .parameters = 2,
    .prepared = true};

// The selective query for a block of badges of one tenant: the badge read of one badge with
// the block's keys joined, each compared as kIdsSel compares its badge; the badge numbers
// bound with their positions, the tenant number after them.
const BlockQuery kIdsSelBlock{
    {"WITH k(n, v) AS (%k) " ZEKLOR_IDS_SEL_SQLSERVER("k.n, ", "k, ", "k.v"),
     "WITH k(n, v) AS (%k) " ZEKLOR_IDS_SEL_SQLITE("k.n, ", "k, ", "k.v")},
    kIdsColumns,
    false,
    1};

#undef ZEKLOR_IDS_SQLSERVER
#undef ZEKLOR_IDS_SQLSERVER_READ
#undef ZEKLOR_IDS_SQLSERVER_COLUMNS
#undef ZEKLOR_IDS_SQLSERVER_VALID
#undef ZEKLOR_IDS_SQLITE
#undef ZEKLOR_IDS_SQLITE_READ
#undef ZEKLOR_IDS_SQLITE_COLUMNS
#undef ZEKLOR_IDS_SQLITE_VALID
#undef ZEKLOR_IDS_SEL_SQLSERVER
#undef ZEKLOR_IDS_SEL_SQLITE

// Of several rows valid now, the one that started last counts (the newest assignment),
// and of those the highest value, so that the choice never depends on the server's order.
// Its failures give the driver's result.
const KeyedRead kBsvMapRead{
    {{.columns = "COALESCE(BsvMap, 0)",
      .table = "%s.Qvs310Bsv",
      .key = "BsvPnr = %v",
      .condition = "BsvGvo <= getdate() AND (BsvGbi >= dateadd(day, -1, getdate()) OR BsvGbi IS "
                   "NULL)",
      .order = "BsvGvo DESC, COALESCE(BsvMap, 0) DESC"},
     {.columns = "COALESCE(BsvMap, 0)",
      .table = R"("%s.Qvs310Bsv")",
      .key = "rtrim(BsvPnr) = rtrim(%v)",
      .condition = "datetime(BsvGvo) <= datetime('now','localtime') AND (datetime(BsvGbi) >= "
                   "datetime('now','localtime','-1 day') OR BsvGbi IS NULL)",
      .order = "datetime(BsvGvo) DESC, COALESCE(BsvMap, 0) DESC"}},
    kBsvMapColumns,
    {FailureCode::Driver, FailureCode::Driver}};

// Of several rows of a holder, the lookup takes the first in the server's order: a block
// answers only a holder with one row.
const KeyedRead kKstRead{
    {{.columns = "PstZuoKst", .table = "%s.PERSONALSTAMM", .key = "PstPnrNum = %v"},
     {.columns = "PstZuoKst",
      .table = R"("%s.PERSONALSTAMM")",
      .key = "rtrim(PstPnrNum) = rtrim(%v)"}},
    kKstColumns};

const KeyedRead kKstKalRead{
    {{.columns = "PstZuoKst, PstBsvKal", .table = "%s.PERSONALSTAMM", .key = "PstPnrNum = %v"},
     {.columns = "PstZuoKst, PstBsvKal",
      .table = R"("%s.PERSONALSTAMM")",
      .key = "rtrim(PstPnrNum) = rtrim(%v)"}},
    kKstKalColumns};

const KeyedBlock kBsvMapBlock{&kBsvMapRead};
const KeyedBlock kKstBlock{&kKstRead};
const KeyedBlock kKstKalBlock{&kKstKalRead};

namespace {

const KeyedRead& personnel_read(PersonnelLookup lookup) {
    return lookup == PersonnelLookup::KstKal ? kKstKalRead : kKstRead;
}

const KeyedBlock& personnel_block(PersonnelLookup lookup) {
    return lookup == PersonnelLookup::KstKal ? kKstKalBlock : kKstBlock;
}

struct BadgeTexts {
    CursorTexts cursor;
    const char* kst_error;
    const char* kstkal_error;
};

constexpr BadgeTexts kIdsTexts{
    {"Fehler in Fkt. SQLOpenIDS(). RC: %ld", "Fehler in Fkt. SQLFetchIDS(). RC: %ld"},
    "Fehler in Fkt. SQLReadKst(). RC: %ld",
    "Fehler in Fkt. SQLReadKstKal(). RC: %ld"};
constexpr BadgeTexts kIdsSelTexts{
    {"Fehler in Fkt. SQLOpenIDS_Sel(). RC: %ld", "Fehler in Fkt. SQLFetchIDS_Sel(). RC: %ld"},
    "Fehler in Fkt. SQLReadKst(Kal)(). RC: %ld",
    "Fehler in Fkt. SQLReadKst(Kal)(). RC: %ld"};

// Versions are compared in ten-thousandths, so that the binary form of a double (5.9 read
// from "05.90") can never fall below the threshold it equals.
bool at_least(double version, double threshold) {
    return std::llround(version * 10000) >= std::llround(threshold * 10000);
}

// The holder's BsvMap row into `record`.
void take_bsv_map(const RowRecord& row, IdsRecord& record) {
    record[kIdsBsvMap] = row.view(0);
}

// The holder's current BsvMap into kIdsBsvMap, which stays "0" without a row: 0, or the
// result the fetch of the badge cursor reports for it (-1 when the statement cannot be
// allocated or executed, the driver's result when its fetch fails).
DbStatus read_bsv_map(Context& ctx, std::string_view schema, const KeyedAnswers& block,
                      std::size_t index, IdsRecord& record) {
    DbStatus read =
        read_keyed(ctx.db, schema, kBsvMapRead, block.of(kBsvMapRead), index, record[kIdsPersonnel],
                   [&](const RowRecord& row) { take_bsv_map(row, record); });
    if (read.code == SQL_NO_DATA) read.code = 0;
    return read;
}

// The badge's row of the badge cursor into `record` (fields 1 to 21, BsvMap "0").
void take_badge(const RowRecord& row, IdsRecord& record) {
    record.clear();
    for (std::size_t i = 0; i < kIdsFieldCount; ++i) {
        const int column = kIdsFields[i].column;
        if (column >= 0) record.fields[i] = row.view(static_cast<std::size_t>(column));
    }
    record[kIdsChanged] = mnd_change_time(record[kIdsChanged]);
    record[kIdsBsvMap].assign(1, '0');
}

// The calendar of a personnel row fits its field: a cut one would name another calendar.
bool calendar_fits(const RowRecord& row) {
    return row.view(1).size() <= kCalendarWidth && !row.was_cut(1);
}

// The holder's personnel row of `lookup` into `record`: the cost centre, and of KstKal the
// calendar where it fits its field (false when it does not: the field stays blank, as a cut
// calendar would name another one, and the terminal keeps its default).
bool take_personnel(PersonnelLookup lookup, const RowRecord& row, IdsRecord& record) {
    record[kIdsCostCentre] = row.view(0);
    if (lookup != PersonnelLookup::KstKal) return true;
    if (!calendar_fits(row)) return false;
    record[kIdsCalendar] = row.view(1);
    return true;
}

// The holder's personnel data by `lookup` (SQLReadKst, SQLReadKstKal): 0, 100 without a
// row, or the lookup's failure code.
DbStatus read_personnel(Context& ctx, std::string_view schema, PersonnelLookup lookup,
                        const KeyedAnswers& block, std::size_t index, IdsRecord& record) {
    const KeyedRead& read = personnel_read(lookup);
    return read_keyed(ctx.db, schema, read, block.of(read), index, record[kIdsPersonnel],
                      [&](const RowRecord& row) {
                          if (take_personnel(lookup, row, record)) return;
                          ctx.log.logf(
                              "Kalender '%s' der Personalnummer %s laenger als %zu Zeichen: "
                              "nicht uebertragen",
                              row.view(1), record[kIdsPersonnel], kCalendarWidth);
                      });
}

void format_ids(const IdsRecord& r, std::string& line) {
    std::array<std::string_view, kIdsFieldCount> values;
    std::copy(r.fields.begin(), r.fields.end(), values.begin());
    format_record(kIdsLayout, values, line);
}

void Write_IDSTAMM(InterfaceFile& out, const IdsRecord& r) {
    std::string line;
    format_ids(r, line);
    out.write_line(line);
}

// Reads the badge cursor in `schema` and writes one record per badge, with the holder's
// personnel data as `lookup` says. The badges come a block at a time, their lookups answered for
// the block at once; then each is written in turn, as if read and looked up one by one: a failure
// is logged at the badge it belongs to, after the badges before it, and ends the loop.
BodyResult write_badges(Context& ctx, std::string_view schema, const CursorDecl& decl,
                        const BadgeTexts& texts, std::span<const Param> params,
                        PersonnelLookup lookup) {
    Cursor cursor(ctx.db, decl);
    const char* error_text =
        lookup == PersonnelLookup::KstKal ? texts.kstkal_error : texts.kst_error;
    KeyedAnswers bsv_maps(kBsvMapBlock);
    KeyedAnswers personnel(personnel_block(lookup));
    std::vector<IdsRecord> block;
    std::vector<std::string> holders;
    block.reserve(ctx.block_keys());
    holders.reserve(ctx.block_keys());
    const auto take = [&](const RowRecord& row) {
        take_badge(row, block.emplace_back());
        holders.push_back(block.back()[kIdsPersonnel]);
    };
    const auto write_block = [&] {
        bsv_maps.run(ctx.db, schema, holders);
        personnel.forget();
        if (lookup != PersonnelLookup::None) personnel.run(ctx.db, schema, holders);
        for (std::size_t i = 0; i < block.size(); ++i) {
            const DbStatus bsv_map = read_bsv_map(ctx, schema, bsv_maps, i, block[i]);
            if (!bsv_map.ok()) {
                ctx.db.log_failure(bsv_map.failure, texts.cursor.fetch_error,
                                   static_cast<long>(bsv_map.code));
                return false;
            }
            if (lookup != PersonnelLookup::None) {
                const DbStatus read = read_personnel(ctx, schema, lookup, personnel, i, block[i]);
                if (!read.ok() && read.code != SQL_NO_DATA) {
                    ctx.db.log_failure(read.failure, error_text, static_cast<long>(read.code));
                    return false;
                }
            }
            Write_IDSTAMM(ctx.out, block[i]);
        }
        block.clear();
        holders.clear();
        return true;
    };
    return read_blocks(ctx, cursor, schema, texts.cursor, params, ctx.block_keys(), take,
                       write_block);
}

// The base version decides the fields of a badge record: without it the file is not
// touched, and the export fails as on a failed query, so that run control reconnects and
// reads the base version again.
bool base_version_missing(Context& ctx, const std::string& file) {
    if (!ctx.state.base_version_missing) return false;
    ctx.log.logf_cause("Basisversion nicht gelesen: Datei %s nicht geschrieben", file.c_str());
    return true;
}

}  // namespace

const RecordLayout kIdsLayout{kIdsWidths};

PersonnelLookup full_run_lookup(double base_version) {
    if (at_least(base_version, 5.9)) return PersonnelLookup::KstKal;
    if (at_least(base_version, 5.4)) return PersonnelLookup::Kst;
    return PersonnelLookup::None;
}

PersonnelLookup selective_run_lookup(double base_version) {
    return at_least(base_version, 5.9) ? PersonnelLookup::KstKal : PersonnelLookup::Kst;
}

ExportResult Fill_IDSTAMM(Context& ctx) {
    if (base_version_missing(ctx, ctx.state.target_path)) return kQueryFailed;
    return run_tenant_export(ctx, FrameTexts{}, [](Context& c, const TenantRow& tenant) {
        const Param params[] = {Param::text(tenant.tenant)};
        return write_badges(c, tenant.schema, kIds, kIdsTexts, params,
                            full_run_lookup(c.state.base_version));
    });
}

void read_badge_block(Context& ctx, const TenantRow& of, std::span<const std::string> badges) {
    JobReads& job = ctx.state.job_reads;
    if (!job.active || ctx.state.base_version_missing || badges.size() < kBlockMinimum) return;
    const std::string& schema = of.schema;
    const std::string& tenant = of.tenant;
    badges = badges.first(std::min(badges.size(), kBlockKeys));
    const Param tenant_param[] = {Param::text(tenant)};
    BlockAnswers rows(kIdsSelBlock);
    if (!rows.run(ctx.db, schema, badges, tenant_param)) return;

    // The holders of the badges the block found once (of a badge with more rows, the order
    // of its records is the server's: its own read makes them).
    const PersonnelLookup lookup = selective_run_lookup(ctx.state.base_version);
    std::vector<IdsRecord> records(badges.size());
    std::vector<std::string> holders;
    std::vector<std::size_t> holder_of(badges.size(), 0);
    for (std::size_t i = 0; i < badges.size(); ++i) {
        if (rows.rows(i) != 1 || rows.first_cut(i)) continue;
        take_badge(rows.first(i), records[i]);
        holder_of[i] = holders.size();
        holders.push_back(records[i][kIdsPersonnel]);
    }
    KeyedAnswers bsv_block(kBsvMapBlock);
    KeyedAnswers personnel_answers(personnel_block(lookup));
    if (!holders.empty()) {
        bsv_block.run(ctx.db, schema, holders);
        personnel_answers.run(ctx.db, schema, holders);
    }
    const BlockAnswers& bsv_maps = *bsv_block.of(kBsvMapRead);
    const BlockAnswers& personnel = *personnel_answers.of(personnel_read(lookup));
    std::string line;
    for (std::size_t i = 0; i < badges.size(); ++i) {
        std::optional<PlanLines> answer;
        if (rows.rows(i) == 0 && !rows.first_cut(i)) {
            answer.emplace();  // not valid now, or not of this tenant: nothing to write
        } else if (rows.rows(i) == 1 && !rows.first_cut(i)) {
            const std::size_t h = holder_of[i];
            IdsRecord& record = records[i];
            bool fits = true;
            if (bsv_maps.answers(h) && personnel.answers(h)) {
                if (bsv_maps.rows(h) > 0) take_bsv_map(bsv_maps.first(h), record);
                // A calendar too long is logged by the badge's own read, in its place.
                if (personnel.rows(h) > 0)
                    fits = take_personnel(lookup, personnel.first(h), record);
                if (fits) {
                    line.clear();
                    format_ids(record, line);
                    answer.emplace(1, line);
                }
            }
        }
        job.badge_records.insert_or_assign(TenantBadge{schema, tenant, badges[i]},
                                           std::move(answer));
    }
}

ExportResult Fill_IDSTAMM_Upd(Context& ctx, const TenantRow& tenant, std::string_view badge) {
    if (base_version_missing(ctx, kIdstammUpdate.name)) return kQueryFailed;
    const FrameTexts texts{};
    std::string path;
    if (!open_update_target(ctx, kIdstammUpdate, texts, path)) {
        return kNotOpened;
    }
    ctx.log.logf("Importdatei: %s fuellen  Ausweisnummer: %s", path.c_str(),
                 std::string(badge).c_str());
    // Read ahead with the job's block: written from there, and forgotten, so that the job
    // keeps no more than a block of badges (a badge named again is read again).
    JobReads& job = ctx.state.job_reads;
    const auto read =
        job.badge_records.find(TenantBadge{tenant.schema, tenant.tenant, std::string(badge)});
    if (read != job.badge_records.end() && read->second) {
        for (const std::string& line : *read->second) ctx.out.write_line(line);
        job.badge_records.erase(read);
        return finish_update_target(ctx, path, texts, BodyResult::Written);
    }
    const Param params[] = {Param::text(tenant.tenant), Param::text(badge)};
    BodyResult result = write_badges(ctx, tenant.schema, kIdsSel, kIdsSelTexts, params,
                                     selective_run_lookup(ctx.state.base_version));
    return finish_update_target(ctx, path, texts, result);
}

}  // namespace zeklor
