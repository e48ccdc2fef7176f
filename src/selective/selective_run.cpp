#include "selective/selective_run.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <span>

#include "db/block_lookup.h"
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
    .query = {"SELECT DISTINCT zbrzko FROM qvsystem.qvs404zbr WHERE zbrzbk = ?",
              R"(SELECT DISTINCT zbrzko FROM "qvsystem.qvs404zbr" WHERE rtrim(zbrzbk) = rtrim(?))"},
    .columns = kControlAreaColumns,
    .variant = Variant::Diagnostic,
    .parameters = 1,
    .prepared = true};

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

// The control areas of one class, as the database gives them, into `areas`: 0, or the
// failure to log after the areas read before it (`open_failed` tells which). A class's areas
// are read once per job.
int control_areas_of(Context& ctx, std::string_view authorisation_class,
                     std::vector<std::string>& areas, bool& open_failed,
                     std::vector<DiagnosticEntry>& read_failure) {
    JobReads& job = ctx.state.job_reads;
    if (auto it = job.control_areas.find(authorisation_class); it != job.control_areas.end()) {
        areas = it->second;
        return 0;
    }
    Cursor cursor(ctx.db, kZKOzurBKL);
    int rc = SQLOpenZKOzurBKL(ctx.db, cursor, authorisation_class);
    open_failed = rc != 0;
    if (open_failed) return rc;
    while (rc == 0) {
        rc = cursor.fetch();
        if (rc == 0) areas.emplace_back(cursor.row().view(0));
    }
    cursor.close();
    if (rc != SQL_NO_DATA) {
        read_failure = ctx.db.failure();  // for its line after the writers of the areas before
        return rc;
    }
    if (job.active) job.control_areas.emplace(std::string(authorisation_class), areas);
    return 0;
}

// The writers of the update files of `kind` for `key`, in table order; false when one
// failed (logged).
bool write_updates(Context& ctx, const SelectiveWriters& writers, UpdateKey kind,
                   std::string_view key, RowOutcome& outcome) {
    for (const UpdateFile& file : kUpdateFiles) {
        if (file.key != kind) continue;
        const int result = writers[file](ctx, key);
        if (result != 0) {
            ctx.log.logf(file.writer_failed, static_cast<long>(result));
            outcome.failed = true;
            outcome.writer_result = result;
            return false;
        }
    }
    return true;
}

// The three terminal plan writers for every control area of one class. The areas are read
// before the first writer runs; a failed read is logged after the writers of the areas
// before it, as when the writers ran between the fetches.
void write_control_areas(Context& ctx, const SelectiveWriters& writers,
                         std::string_view authorisation_class, RowOutcome& outcome) {
    std::vector<std::string> areas;
    bool open_failed = false;
    std::vector<DiagnosticEntry> read_failure;
    const int read = control_areas_of(ctx, authorisation_class, areas, open_failed, read_failure);
    if (open_failed) {
        ctx.db.log_failure("Fehler bei SQLOpenQvsAswDnl! RC: %ld", static_cast<long>(read));
        outcome.failed = true;
        return;
    }
    for (const std::string& area : areas) {
        if (area.empty()) continue;
        if (stop_request() != 0) {
            outcome.failed = true;
            break;
        }
        if (!write_updates(ctx, writers, UpdateKey::ControlArea, area, outcome)) return;
    }
    if (read != 0) {
        ctx.db.set_failure(std::move(read_failure));
        ctx.db.log_failure("Fehler in SQLFetchZKOzurBKL(). RC: %ld", static_cast<long>(read));
        outcome.failed = true;
    }
}

// The schema of the row's tenant: 0, 100 (no such tenant) or the lookup's error. A tenant's
// schema is looked up once per job.
int schema_of(Context& ctx, const AswDnlRecord& row, std::string& schema) {
    JobReads& job = ctx.state.job_reads;
    const std::pair<std::string, std::string> key{row.tenant, row.licence};
    if (auto it = job.schemas.find(key); it != job.schemas.end()) {
        schema = it->second;
        return 0;
    }
    const int rc = SQLGetSchema(ctx.db, row.tenant, row.licence, schema);
    if (rc == 0 && job.active) job.schemas.emplace(key, schema);
    return rc;
}

// Before the badge writers of row `at` run, when the job has not read its badge yet: what
// the badge and class writers will read for the badges of the rows from `at` on, at most a
// block of them, read for the block at once. Rows of a tenant whose schema the job does not
// know yet are left to a later look-ahead (their own row looks the tenant up and logs as
// always); so is a badge read before.
void read_ahead(Context& ctx, const SelectiveWriters& writers, std::span<const AswDnlRecord> rows,
                std::size_t at) {
    JobReads& job = ctx.state.job_reads;
    const AswDnlRecord& here = rows[at];
    if (!job.active || here.badge.empty() ||
        job.badge_records.contains({ctx.state.current_schema, here.tenant, here.badge})) {
        return;
    }
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> by_tenant;
    std::vector<std::string> classes_of;
    std::set<TenantBadge> seen;
    std::size_t taken = 0;
    for (std::size_t i = at; i < rows.size() && taken < kBlockKeys; ++i) {
        const AswDnlRecord& row = rows[i];
        const auto schema = job.schemas.find({row.tenant, row.licence});
        if (row.badge.empty() || schema == job.schemas.end()) continue;
        TenantBadge key{schema->second, row.tenant, row.badge};
        if (job.badge_records.contains(key) || !seen.insert(key).second) continue;
        by_tenant[{schema->second, row.tenant}].push_back(row.badge);
        if (!job.class_rows.contains(row.badge)) classes_of.push_back(row.badge);
        ++taken;
    }
    const std::string schema = ctx.state.current_schema;
    const std::string tenant = ctx.state.tenant.tenant;
    for (const auto& [where, badges] : by_tenant) {
        SetCurrentSchema(ctx.state, where.first);
        ctx.state.tenant.tenant = where.second;
        writers.read_badges(ctx, badges);
        // What the look-ahead left open, the badge's own reads answer.
        for (const std::string& badge : badges) {
            job.badge_records.try_emplace({where.first, where.second, badge});
        }
    }
    SetCurrentSchema(ctx.state, schema);
    ctx.state.tenant.tenant = tenant;
    std::sort(classes_of.begin(), classes_of.end());
    classes_of.erase(std::unique(classes_of.begin(), classes_of.end()), classes_of.end());
    writers.read_classes(ctx, classes_of);
    for (const std::string& badge : classes_of) job.class_rows.try_emplace(badge);
}

void process_row(Context& ctx, const SelectiveWriters& writers, std::span<const AswDnlRecord> rows,
                 std::size_t at, RowOutcome& outcome) {
    const AswDnlRecord& row = rows[at];
    std::string schema;
    int rc = schema_of(ctx, row, schema);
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
    if (writers.read_badges && writers.read_classes) read_ahead(ctx, writers, rows, at);

    if (!row.badge.empty()) {
        if (!write_updates(ctx, writers, UpdateKey::Badge, row.badge, outcome)) return;
    }
    for (const std::string& authorisation_class : writers.classes(ctx)) {
        write_control_areas(ctx, writers, authorisation_class, outcome);
        if (outcome.failed) break;
    }
}

// What the job reads once holds for one attempt of the job: an attempt after a reconnect
// reads afresh.
class JobReadsScope {
  public:
    JobReadsScope(JobReads& reads, bool keep) : reads_(reads) {
        reads_.clear();
        reads_.active = keep;
    }
    ~JobReadsScope() { reads_.clear(); }
    JobReadsScope(const JobReadsScope&) = delete;
    JobReadsScope& operator=(const JobReadsScope&) = delete;

  private:
    JobReads& reads_;
};

}  // namespace

int Fill_SelAswDnl(Context& ctx, std::string_view job_key, const SelectiveWriters& writers,
                   const SelectiveLimits& limits) {
    PreparedScope prepared(ctx.db);
    JobReadsScope reads(ctx.state.job_reads, limits.keep_reads);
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
    ctx.state.job_rows = rows.size();
    // A job read only in part is not processed at all: its update files would tell the
    // terminal system about some badges of the job and not others.
    if (collected != 0) {
        outcome.failed = true;
    } else if (rows.empty()) {
        // A mistyped key and a job with nothing to do look alike otherwise.
        ctx.log.logf("Download-Auftrag '%s' hat keine Zeilen: keine Updatedatei geschrieben",
                     job_key);
    } else {
        for (std::size_t at = 0; at < rows.size(); ++at) {
            // A stop ends the job before its next row; run control logs it.
            if (stop_request() != 0) {
                outcome.failed = true;
                break;
            }
            process_row(ctx, writers, rows, at, outcome);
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
