/*
 * Runs an export from opening the target to the result code. The two run functions open the file,
 * pass control to a body and turn its outcome into a return value; bodies read their rows through
 * the cursor loops here, which log their own database failures. Records collect in the context's
 * one output file, so a single failure discards everything written before it, including the
 * records of finished tenants. A stop request is polled between reads and once more before the
 * file is closed.
 */
#include "frame/export_frame.h"

#include "platform/stop.h"

namespace zeklor {

BodyResult read_cursor(Context& ctx, Cursor& cursor, std::string_view schema,
                       const CursorTexts& texts, std::span<const Param> params,
                       const RowFn& on_row) {
    return read_records(ctx, cursor, schema, texts, params, [&on_row](const RowRecord& row) {
        on_row(row);
        return true;
    });
}

BodyResult read_records(Context& ctx, Cursor& cursor, std::string_view schema,
                        const CursorTexts& texts, std::span<const Param> params,
                        const RecordStep& step) {
    // A failed opening returns at once, without the close that ends the loop below.
    const DbStatus opened = cursor.open(schema, params);
    if (!opened.ok()) {
        ctx.db.log_failure(opened.failure, texts.open_error, static_cast<long>(opened.code));
        return BodyResult::OpenFailed;
    }
    BodyResult result = BodyResult::Written;
    for (;;) {
        // A stop ends the read; run control logs it.
        if (stop_request() != 0) {
            result = BodyResult::Failed;
            break;
        }
        const DbStatus fetched = cursor.fetch();
        // The end of the rows is also a status that is not ok, so it has to be tested first or
        // each complete read would be logged as a fetch failure.
        if (fetched.code == SQL_NO_DATA) break;
        if (!fetched.ok()) {
            ctx.db.log_failure(fetched.failure, texts.fetch_error, static_cast<long>(fetched.code));
            result = BodyResult::Failed;
            break;
        }
        if (!step(cursor.row())) {
            result = BodyResult::Failed;
            break;
        }
    }
    cursor.close();
    return result;
}

// The status of the opening starts the loop and the last fetch ends it. With 250 rows and
// block_rows 100, end_block sees 100, 100 and 50 rows; with 200 rows, or none at all, it is called
// a last time with no new rows and must cope with that. block_rows must be at least 1, since
// otherwise nothing is fetched and the status never changes. A stop is noticed only between
// blocks.
BodyResult read_blocks(Context& ctx, Cursor& cursor, std::string_view schema,
                       const CursorTexts& texts, std::span<const Param> params,
                       std::size_t block_rows, const RowFn& take, const BlockStep& end_block) {
    DbStatus fetched = cursor.open(schema, params);
    if (!fetched.ok()) {
        ctx.db.log_failure(fetched.failure, texts.open_error, static_cast<long>(fetched.code));
        return BodyResult::OpenFailed;
    }
    // The fetch that ends the rows is logged after the rows before it were handled.
    while (fetched.ok()) {
        if (stop_request() != 0) {
            cursor.close();
            return BodyResult::Failed;
        }
        for (std::size_t taken = 0; taken < block_rows; ++taken) {
            fetched = cursor.fetch();
            if (!fetched.ok()) break;
            take(cursor.row());
        }
        // Runs after a failed fetch too, so the rows already taken are handled. If it fails
        // itself, the pending fetch failure is not logged.
        if (!end_block()) {
            cursor.close();
            return BodyResult::Failed;
        }
    }
    cursor.close();
    if (fetched.code == SQL_NO_DATA) return BodyResult::Written;
    ctx.db.log_failure(fetched.failure, texts.fetch_error, static_cast<long>(fetched.code));
    return BodyResult::Failed;
}

void log_file_failure(Context& ctx, const char* text, const std::string& path,
                      const std::string& reason) {
    ctx.log.logf_cause(text, path.c_str());
    if (!reason.empty()) ctx.log.logf_reason(kFileReasonText, reason.c_str());
}

bool close_output(Context& ctx, const std::string& path, bool complete) {
    if (complete ? ctx.out.close() : ctx.out.discard()) return true;
    log_file_failure(ctx, kWriteFailedText, path, ctx.out.failure());
    return false;
}

namespace {

bool open_target(Context& ctx, const FrameTexts& texts) {
    if (!ctx.out.open_new(ctx.state.target_path)) {
        log_file_failure(ctx, texts.open_failed, ctx.state.target_path, ctx.out.failure());
        return false;
    }
    ctx.log.logf(texts.starting, ctx.state.target_path.c_str());
    return true;
}

// A failed close outranks a failed query: the result is then kNotOpened even if `failed` was
// already set, and run control retries without a reconnect.
ExportResult finish(Context& ctx, const FrameTexts& texts, bool failed) {
    // After a stop the file never takes the target's name.
    if (stop_request() != 0) failed = true;
    if (!close_output(ctx, ctx.state.target_path, !failed)) {
        ctx.log.logf(texts.failed, ctx.state.target_path.c_str());
        return kNotOpened;
    }
    if (failed) {
        ctx.log.logf(texts.failed, ctx.state.target_path.c_str());
        return kQueryFailed;
    }
    ctx.log.logf(texts.done, ctx.state.target_path.c_str());
    return kWritten;
}

}  // namespace

ExportResult run_export(Context& ctx, const FrameTexts& texts, const Body& body) {
    PreparedScope prepared(ctx.db);
    if (!open_target(ctx, texts)) return kNotOpened;
    BodyResult result = body(ctx);
    // Leaves without finish, so only the cursor's own error is logged and no closing message
    // follows.
    if (result == BodyResult::OpenFailed) {
        ctx.out.discard();
        return kQueryFailed;
    }
    return finish(ctx, texts, result == BodyResult::Failed);
}

ExportResult run_tenant_export(Context& ctx, const FrameTexts& texts, const TenantBody& per_tenant,
                               const Prologue& prologue) {
    // Declared before the tenant cursor and so destroyed after it, on every return path.
    PreparedScope prepared(ctx.db);
    if (!open_target(ctx, texts)) return kNotOpened;
    if (prologue) prologue(ctx);
    // This cursor stays open while per_tenant opens and reads its own.
    Cursor tenants(ctx.db, kTenantCursor);
    const DbStatus opened = tenants.open();
    if (!opened.ok()) {
        ctx.db.log_failure(opened.failure, "Fehler in Fkt. SQLOpenQvs112Mnd(). RC: %ld",
                           static_cast<long>(opened.code));
        ctx.out.discard();
        return kQueryFailed;
    }
    bool failed = false;
    for (;;) {
        TenantRow tenant;
        const DbStatus fetched = SQLFetchQvs112Mnd(tenants, tenant, ctx.log);
        if (fetched.code == SQL_NO_DATA) break;
        if (!fetched.ok()) {
            ctx.db.log_failure(fetched.failure, "Fehler in Fkt. SQLFetchQvs112Mnd(). RC: %ld",
                               static_cast<long>(fetched.code));
            failed = true;
            break;
        }
        if (stop_request() != 0) {
            failed = true;
            break;
        }
        ctx.log.logf(texts.tenant_line, tenant.schema.c_str(), tenant.licence.c_str(),
                     tenant.tenant.c_str());
        // OpenFailed is treated like Failed here, so in a tenant loop the closing message is
        // logged even when a tenant's cursor could not be opened.
        if (per_tenant(ctx, tenant) != BodyResult::Written) {
            failed = true;
            break;
        }
    }
    tenants.close();
    return finish(ctx, texts, failed);
}

}  // namespace zeklor
