#include "balance/sald.h"

#include "balance/bonus.h"
#include "balance/flex_map.h"
#include "balance/sald_queries.h"
#include "balance/sald_record.h"
#include "frame/export_frame.h"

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

// One tenant: its bonus table when it has one, then a record per badge. The badges come a
// block at a time, their reads answered for the block at once; then each is written in
// turn, as if read one by one: a failure is logged at the badge it belongs to, after the
// badges before it, and ends the tenant without writing that badge.
BodyResult write_tenant(Context& ctx, const TenantRow& tenant, SaldRun& run) {
    if (tenant.site == kBonusSite && !ReadPraemien(run.bonus, ctx.log, ctx.fs)) {
        ctx.log.LogMessage("Praemiensystemdaten konnte nicht ermittelt werden.");
    }
    Cursor badges(ctx.db, kSaldCursor);
    const Param params[] = {Param::text(tenant.tenant)};
    KeyedAnswers blocks(kSaldBlock);
    std::vector<SaldRecord> records;
    std::vector<std::string> holders;
    records.reserve(ctx.block_keys());
    holders.reserve(ctx.block_keys());
    SaldValues values;
    const auto take = [&](const RowRecord& row) {
        take_sald_row(row, records.emplace_back(), holders.emplace_back());
    };
    const auto write_block = [&] {
        blocks.run(ctx.db, tenant.schema, holders);
        for (std::size_t i = 0; i < records.size(); ++i) {
            SaldRecord& record = records[i];
            values.clear();
            if (!read_balances(ctx, tenant.schema, holders[i], record, values,
                               BlockRow{&blocks, i})) {
                return false;
            }
            if (!run.map.entries.empty()) Fill_FlexSald(run.map, record, values);
            if (!run.bonus.empty()) FindPraemie(run.bonus, holders[i], record);
            Write_Sald(ctx.out, record);
        }
        records.clear();
        holders.clear();
        return true;
    };
    BodyResult result = read_blocks(ctx, badges, tenant.schema, kBadgeCursorTexts, params,
                                    ctx.block_keys(), take, write_block);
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
