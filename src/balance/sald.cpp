#include "balance/sald.h"

#include "balance/bonus.h"
#include "balance/flex_map.h"
#include "balance/sald_queries.h"
#include "balance/sald_record.h"
#include "frame/export_frame.h"
#include "platform/stop.h"

namespace zeklor {

namespace {

using BalanceRead = DbStatus (*)(Context&, std::string_view, std::string_view, SaldRecord&,
                                 SaldValues&, BlockRow);

struct BalanceStep {
    BalanceRead read;
    const char* error_text;  // personnel number, result
};

// The five reads of every badge holder, in the order they run.
constexpr BalanceStep kBalanceSteps[] = {
    {SQLReadUrv, "Fehler Urlaubsvortraege einlesen: Pnr: %s RC: %ld"},
    {SQLReadUtg, "Fehler Urlaubstage einlesen: Pnr: %s RC: %ld"},
    {SQLReadSfz, "Fehler Schichtfreizeit einlesen: Pnr: %s RC: %ld"},
    {SQLReadTgb, "Fehler Saldenwerte einlesen: Pnr: %s RC: %ld"},
    {SQLReadTag, "Fehler Ampelkonto einlesen: Pnr: %s RC: %ld"},
};

// What one balance run keeps: the map read at its start, the bonus table of the tenant.
struct SaldRun {
    FlexMap map;
    BonusTable bonus;
};

// Runs the reads; false when one failed (logged).
bool read_balances(Context& ctx, std::string_view schema, const std::string& personnel_number,
                   SaldRecord& record, SaldValues& values, BlockRow block) {
    for (const BalanceStep& step : kBalanceSteps) {
        const DbStatus read = step.read(ctx, schema, personnel_number, record, values, block);
        if (!read.ok() && read.code != SQL_NO_DATA) {
            ctx.db.log_failure(read.failure, step.error_text, personnel_number,
                               static_cast<long>(read.code));
            return false;
        }
    }
    return true;
}

constexpr CursorTexts kBadgeCursorTexts{"Fehler in Fkt. SQLOpenSald(). RC: %ld",
                                        "Fehler SQLFetchSald RC: %ld"};

// Completes the record of a badge whose reads are answered by `block` (or by its own
// lookups) and writes it; false when a read failed (logged).
bool write_badge(Context& ctx, std::string_view schema, SaldRun& run, SaldRecord& record,
                 const std::string& holder, BlockRow block) {
    SaldValues values;
    if (!read_balances(ctx, schema, holder, record, values, block)) return false;
    if (!run.map.entries.empty()) Fill_FlexSald(run.map, record, values);
    if (!run.bonus.empty()) FindPraemie(run.bonus, holder, record);
    Write_Sald(ctx.out, record);
    return true;
}

// How the tenant's one statement went: every badge written, a read of a badge failed (logged)
// or the run was stopped, or the statement could not give its rows (nothing logged).
enum class OneStatement { Written, Failed, Unusable };

// The tenant's badges with their balances beside them, in one statement (kSaldReads): each
// record takes its reads from its row, where the row tells for sure, and runs the others
// itself, as it would on its own.
OneStatement write_from_one_statement(Context& ctx, const TenantRow& tenant, SaldRun& run) {
    KeyedRows rows(ctx.db, kSaldReads);
    const Param params[] = {Param::text(tenant.tenant)};
    DbStatus fetched = rows.open(tenant.schema, params);
    if (!fetched.ok()) {
        rows.close();
        return OneStatement::Unusable;
    }
    OneStatement result = OneStatement::Written;
    std::string holder;
    while (fetched.ok()) {
        if (stop_request() != 0) {
            result = OneStatement::Failed;
            break;
        }
        fetched = rows.next();
        if (!fetched.ok()) break;
        SaldRecord record;
        take_sald_row(rows.row(), record, holder);
        if (!write_badge(ctx, tenant.schema, run, record, holder, BlockRow{&rows.answers(), 0})) {
            result = OneStatement::Failed;
            break;
        }
    }
    rows.close();
    if (result == OneStatement::Written && fetched.code != SQL_NO_DATA) {
        result = OneStatement::Unusable;
    }
    return result;
}

// The tenant's badges from the badge cursor, each record's reads its own lookups.
BodyResult write_one_by_one(Context& ctx, const TenantRow& tenant, SaldRun& run) {
    Cursor badges(ctx.db, kSaldCursor);
    const Param params[] = {Param::text(tenant.tenant)};
    std::string holder;
    return read_records(ctx, badges, tenant.schema, kBadgeCursorTexts, params,
                        [&](const RowRecord& row) {
                            SaldRecord record;
                            take_sald_row(row, record, holder);
                            return write_badge(ctx, tenant.schema, run, record, holder, BlockRow{});
                        });
}

// One tenant: its bonus table when it has one, then a record per badge, in the order of the
// badge cursor: read through the tenant's one statement, or, where that cannot give its rows
// (a failure of its own, which is not reported), through the badge cursor and each record's
// own reads, which report what fails, after the records that one statement wrote for the
// tenant are taken back.
BodyResult write_tenant(Context& ctx, const TenantRow& tenant, SaldRun& run) {
    if (tenant.site == kBonusSite && !ReadPraemien(run.bonus, ctx.log, ctx.fs)) {
        ctx.log.LogMessage("Praemiensystemdaten konnte nicht ermittelt werden.");
    }
    const FileMark start = ctx.out.mark();
    BodyResult result = BodyResult::Written;
    switch (write_from_one_statement(ctx, tenant, run)) {
        case OneStatement::Written:
            break;
        case OneStatement::Failed:
            result = BodyResult::Failed;
            break;
        case OneStatement::Unusable:
            // A file that cannot be cut back fails as a failed write does, when it is closed.
            result =
                ctx.out.rewind(start) ? write_one_by_one(ctx, tenant, run) : BodyResult::Failed;
            break;
    }
    run.bonus.release();
    return result;
}

}  // namespace

ExportResult Fill_Sald(Context& ctx) {
    SaldRun run;  // a fresh map and no bonus table for every attempt
    return run_tenant_export(
        ctx, FrameTexts{},
        [&run](Context& c, const TenantRow& tenant) { return write_tenant(c, tenant, run); },
        [&run](Context& c) {
            bool flexible = ReadFlexSald(run.map, c.fs);
            c.log.logf("Flexible Saldenwerte: %s", flexible ? "YES" : "NO");
        });
}

}  // namespace zeklor
