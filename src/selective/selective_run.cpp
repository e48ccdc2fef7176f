#include "selective/selective_run.h"

#include <cstring>
#include <new>

#include "db/cursor.h"
#include "db/tenant_directory.h"
#include "frame/update_file.h"
#include "platform/stop.h"

namespace zeklor {

namespace {

constexpr Column kJobColumns[] = {
    {15, true},        // DnlKey
    {0, false, true},  // DnlLfd
    {6, true},         // DnlMnd
    {6, true},         // DnlLiz
    {50, true},        // DnlAsw
    {0, false, true},  // DnlKze
    {0, false, true},  // DnlKzu
    {0, false, true},  // DnlKmp
    {6, true},         // DnlBkl
    {0, false, true},  // DnlSta
    {50, true},        // DnlErf
};

constexpr Column kControlAreaColumns[] = {{6, true}};

}  // namespace

const CursorDecl kQvsAswDnl{
    {"SELECT DnlKey, DnlLfd, DnlMnd, DnlLiz, DnlAsw, DnlKze, DnlKzu, DnlKmp, DnlBkl, DnlSta, "
     "DnlErf FROM QVSYSTEM.QvsAswDnl WHERE DnlKey = ? ORDER BY DnlLfd",
     R"(SELECT DnlKey, DnlLfd, DnlMnd, DnlLiz, DnlAsw, DnlKze, DnlKzu, DnlKmp, DnlBkl, DnlSta, DnlErf FROM "QVSYSTEM.QvsAswDnl" WHERE rtrim(DnlKey) = rtrim(?) COLLATE NOCASE ORDER BY DnlLfd)"},
    kJobColumns,
    Variant::Diagnostic,
    1};

const CursorDecl kZKOzurBKL{
    {"SELECT DISTINCT zbrzko FROM qvsystem.qvs404zbr WHERE zbrzbk = ?",
     R"(SELECT DISTINCT zbrzko FROM "qvsystem.qvs404zbr" WHERE rtrim(zbrzbk) = rtrim(?))"},
    kControlAreaColumns,
    Variant::Diagnostic,
    1};

namespace {

// The open of these two cursors hands on the native code of an execution error.
int open_with_native_code(Session& session, Cursor& cursor, std::string_view value) {
    std::memset(&session.diag, 0, sizeof session.diag);
    const Param params[] = {Param::text(value)};
    int rc = cursor.open({}, params);
    if (rc == -1 && session.diag.native != 0) return session.diag.native;
    return rc;
}

int SQLOpenQvsAswDnl(Session& session, Cursor& cursor, std::string_view key) {
    return open_with_native_code(session, cursor, key);
}

int SQLFetchQvsAswDnl(Cursor& cursor, AswDnlRecord& record) {
    int rc = cursor.fetch();
    if (rc != 0) return rc;
    const RowRecord& row = cursor.row();
    record = {std::string(row.view(0)), std::string(row.view(2)), std::string(row.view(3)),
              std::string(row.view(4))};
    return 0;
}

int SQLOpenZKOzurBKL(Session& session, Cursor& cursor, std::string_view authorisation_class) {
    return open_with_native_code(session, cursor, authorisation_class);
}

// Reads the whole job before anything is written. 0 collected, 3 the list cannot grow
// (logged), 2 a fetch failed (logged).
int collect_job(Context& ctx, Cursor& jobs, const SelectiveLimits& limits,
                std::vector<AswDnlRecord>& rows) {
    for (;;) {
        try {
            if (rows.size() >= limits.max_job_rows) throw std::bad_alloc();
            rows.emplace_back();
        } catch (const std::bad_alloc&) {
            ctx.log.LogMessage("Fehler Speicherallokierung in Fill_SelAswDnl()!");
            return 3;
        }
        int rc = SQLFetchQvsAswDnl(jobs, rows.back());
        if (rc == 0) continue;
        rows.pop_back();  // the slot prepared for the fetch that ended the collection
        if (rc == SQL_NO_DATA) return 0;
        ctx.db.log_failure("Fehler bei SQLOpenQvsAswDnl! RC: %ld", static_cast<long>(rc));
        return 2;
    }
}

struct RowOutcome {
    bool failed = false;
    bool stop = false;  // the remaining rows are not processed
    int writer_result = 0;
};

// The three terminal plan writers for every control area of one class.
void write_control_areas(Context& ctx, const SelectiveWriters& writers,
                         std::string_view authorisation_class, RowOutcome& outcome) {
    Cursor areas(ctx.db, kZKOzurBKL);
    int rc = SQLOpenZKOzurBKL(ctx.db, areas, authorisation_class);
    if (rc != 0) {
        ctx.db.log_failure("Fehler bei SQLOpenQvsAswDnl! RC: %ld", static_cast<long>(rc));
        outcome.failed = true;
        return;
    }
    struct Step {
        const std::function<int(Context&, std::string_view)>& writer;
        const char* error;
    };
    const Step steps[] = {
        {writers.mgsst20p, "Fehler in Fill_MGSST20P_Upd(). RC: %ld"},
        {writers.mgsst35p, "Fehler in Fill_MGSST35P_Upd(). RC: %ld"},
        {writers.mgsst41p, "Fehler in Fill_MGSST41P_Upd(). RC: %ld"},
    };
    while (!outcome.failed) {
        rc = areas.fetch();
        if (rc == SQL_NO_DATA) break;
        if (rc != 0) {
            ctx.db.log_failure("Fehler in SQLFetchZKOzurBKL(). RC: %ld", static_cast<long>(rc));
            outcome.failed = true;
            break;
        }
        std::string area(areas.row().view(0));
        if (area.empty()) continue;
        if (stop_request() != 0) {
            outcome.failed = true;
            break;
        }
        for (const Step& step : steps) {
            int result = step.writer(ctx, area);
            if (result != 0) {
                ctx.log.logf(step.error, static_cast<long>(result));
                outcome.failed = true;
                outcome.writer_result = result;
                break;
            }
        }
    }
    areas.close();
}

void process_row(Context& ctx, const SelectiveWriters& writers, const AswDnlRecord& row,
                 RowOutcome& outcome) {
    std::string schema;
    int rc = SQLGetSchema(ctx.db, row.tenant, row.licence, schema);
    if (rc != 0) {
        if (rc != SQL_NO_DATA) {
            ctx.db.log_failure("Fehler bei der Funktion SQLGetSchema(). RC: %ld",
                               static_cast<long>(rc));
            outcome.failed = true;
        }
        outcome.stop = true;
        return;
    }
    SetCurrentSchema(ctx.state, schema);
    ctx.state.tenant.tenant = row.tenant;

    if (!row.badge.empty()) {
        struct Step {
            const std::function<int(Context&, std::string_view)>& writer;
            const char* error;
        };
        for (Step step : {Step{writers.idstamm, "Fehler in Fill_IDSTAMM_Upd(). RC: %ld"},
                          Step{writers.aswbkl, "Fehler in Fill_AswBkl_Upd(). RC: %ld"}}) {
            int result = step.writer(ctx, row.badge);
            if (result != 0) {
                ctx.log.logf(step.error, static_cast<long>(result));
                outcome.failed = true;
                outcome.writer_result = result;
                return;
            }
        }
    }
    for (const std::string& authorisation_class : writers.classes(ctx)) {
        write_control_areas(ctx, writers, authorisation_class, outcome);
        if (outcome.failed) break;
    }
}

}  // namespace

int Fill_SelAswDnl(Context& ctx, std::string_view job_key, const SelectiveWriters& writers,
                   const SelectiveLimits& limits) {
    PreparedScope prepared(ctx.db);
    begin_update_job(ctx);
    Cursor jobs(ctx.db, kQvsAswDnl);
    int rc = SQLOpenQvsAswDnl(ctx.db, jobs, job_key);
    if (rc != 0) {
        ctx.db.log_failure("Fehler in Fkt. SQLOpenQvsAswDnl(). RC: %ld", static_cast<long>(rc));
        return 2;
    }
    std::vector<AswDnlRecord> rows;
    int collected = collect_job(ctx, jobs, limits, rows);
    jobs.close();
    if (collected == 3) return 3;

    RowOutcome outcome;
    // A job read only in part is not processed at all: its update files would tell the
    // terminal system about some badges of the job and not others.
    if (collected != 0) {
        outcome.failed = true;
    } else if (rows.empty()) {
        // A mistyped key and a job with nothing to do look alike otherwise.
        ctx.log.logf("Download-Auftrag '%s' hat keine Zeilen: keine Updatedatei geschrieben",
                     job_key);
    } else {
        for (const AswDnlRecord& row : rows) {
            // A stop ends the job before its next row; run control logs it.
            if (stop_request() != 0) {
                outcome.failed = true;
                break;
            }
            process_row(ctx, writers, row, outcome);
            writers.clear_classes(ctx);
            if (outcome.failed || outcome.stop) break;
        }
    }
    writers.clear_classes(ctx);

    // The update files take their names only when the whole job is written.
    if (outcome.failed) {
        discard_update_job(ctx);
    } else if (!publish_update_job(ctx)) {
        outcome.failed = true;
        outcome.writer_result = kNotOpened;
    }
    if (outcome.failed) {
        ctx.log.LogMessage("Selektiver Import fehlgeschlagen.");
        return outcome.writer_result != 0 ? outcome.writer_result : 2;
    }
    ctx.log.LogMessage("Selektiver Import fertig.");
    return 0;
}

}  // namespace zeklor
