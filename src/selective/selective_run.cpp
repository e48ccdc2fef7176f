#include "selective/selective_run.h"

#include <algorithm>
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

// Entries follow the order of the SELECT list in both query texts below. SQLFetchQvsAswDnl
// addresses columns by that position (0, 2, 3 and 4), so adding or moving a column means changing
// all of these together.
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

// The second text strips trailing blanks on both sides and ignores case, so the key "ab" also
// finds a stored "AB  ".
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
DbStatus open_with_native_code(Cursor& cursor, std::string_view value) {
    const Param params[] = {Param::text(value)};
    DbStatus opened = cursor.open({}, params);
    const DbFailure& failure = opened.failure;
    if (opened.code == -1 && failure.step == DbStep::Execute && failure.native != 0) {
        opened.code = static_cast<int>(failure.native);
    }
    return opened;
}

DbStatus SQLOpenQvsAswDnl(Cursor& cursor, std::string_view key) {
    return open_with_native_code(cursor, key);
}

DbStatus SQLFetchQvsAswDnl(Cursor& cursor, AswDnlRecord& record) {
    DbStatus fetched = cursor.fetch();
    if (!fetched.ok()) return fetched;
    const RowRecord& row = cursor.row();
    record = {std::string(row.view(0)), std::string(row.view(2)), std::string(row.view(3)),
              std::string(row.view(4))};
    return fetched;
}

DbStatus SQLOpenZKOzurBKL(Cursor& cursor, std::string_view authorisation_class) {
    return open_with_native_code(cursor, authorisation_class);
}

// Reads the whole job before anything is written: written when collected; the list cannot
// grow or a fetch failed (logged).
ExportResult collect_job(Context& ctx, Cursor& jobs, const SelectiveLimits& limits,
                         std::vector<AswDnlRecord>& rows) {
    for (;;) {
        try {
            if (rows.size() >= limits.max_job_rows) throw std::bad_alloc();
            rows.emplace_back();
        } catch (const std::bad_alloc&) {
            ctx.log.LogMessage("Fehler Speicherallokierung in Fill_SelAswDnl()!");
            return kListCannotGrow;
        }
        const DbStatus fetched = SQLFetchQvsAswDnl(jobs, rows.back());
        if (fetched.ok()) continue;
        rows.pop_back();  // the slot prepared for the fetch that ended the collection
        if (fetched.code == SQL_NO_DATA) return kWritten;
        ctx.db.log_failure(fetched.failure, "Fehler bei SQLOpenQvsAswDnl! RC: %ld",
                           static_cast<long>(fetched.code));
        return kQueryFailed;
    }
}

struct RowOutcome {
    bool failed = false;
    bool stop = false;  // the remaining rows are not processed
    ExportResult writer_result = kWritten;
};

// The control areas of one class, as the database gives them, into `areas`: 0, or the
// failure to log after the areas read before it (`open_failed` tells which). A class's areas
// are read once per job.
DbStatus control_areas_of(Context& ctx, std::string_view authorisation_class,
                          std::vector<std::string>& areas, bool& open_failed) {
    JobReads& job = ctx.state.job_reads;
    if (auto it = job.control_areas.find(authorisation_class); it != job.control_areas.end()) {
        areas = it->second;
        return {};
    }
    Cursor cursor(ctx.db, kZKOzurBKL);
    DbStatus read = SQLOpenZKOzurBKL(cursor, authorisation_class);
    open_failed = !read.ok();
    if (open_failed) return read;
    while (read.ok()) {
        read = cursor.fetch();
        if (read.ok()) areas.emplace_back(cursor.row().view(0));
    }
    cursor.close();
    if (read.code != SQL_NO_DATA) return read;  // logged after the writers of the areas before
    if (job.active) job.control_areas.emplace(std::string(authorisation_class), areas);
    return {};
}

// The writers of the update files of `kind` for `key`, in table order; false when one
// failed (logged).
bool write_updates(Context& ctx, const SelectiveWriters& writers, const TenantRow& tenant,
                   UpdateKey kind, std::string_view key, RowOutcome& outcome) {
    for (const UpdateFile& file : kUpdateFiles) {
        if (file.key != kind) continue;
        const ExportResult result = writers[file](ctx, tenant, key);
        if (result != kWritten) {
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
void write_control_areas(Context& ctx, const SelectiveWriters& writers, const TenantRow& tenant,
                         std::string_view authorisation_class, RowOutcome& outcome) {
    std::vector<std::string> areas;
    bool open_failed = false;
    const DbStatus read = control_areas_of(ctx, authorisation_class, areas, open_failed);
    if (open_failed) {
        ctx.db.log_failure(read.failure, "Fehler bei SQLOpenQvsAswDnl! RC: %ld",
                           static_cast<long>(read.code));
        outcome.failed = true;
        return;
    }
    for (const std::string& area : areas) {
        if (area.empty()) continue;
        if (stop_request() != 0) {
            outcome.failed = true;
            break;
        }
        if (!write_updates(ctx, writers, tenant, UpdateKey::ControlArea, area, outcome)) return;
    }
    if (!read.ok()) {
        ctx.db.log_failure(read.failure, "Fehler in SQLFetchZKOzurBKL(). RC: %ld",
                           static_cast<long>(read.code));
        outcome.failed = true;
    }
}

// The schema of the row's tenant: 0, 100 (no such tenant) or the lookup's error. A tenant's
// schema is looked up once per job.
DbStatus schema_of(Context& ctx, const AswDnlRecord& row, std::string& schema) {
    JobReads& job = ctx.state.job_reads;
    const std::pair<std::string, std::string> key{row.tenant, row.licence};
    if (auto it = job.schemas.find(key); it != job.schemas.end()) {
        schema = it->second;
        return {};
    }
    DbStatus found = SQLGetSchema(ctx.db, row.tenant, row.licence, schema);
    if (found.ok() && job.active) job.schemas.emplace(key, schema);
    return found;
}

// Before the badge writers of row `at` run, when the job has not read its badge yet: what
// the badge writer will read for the badges of the rows from `at` on, at most a block of
// them, read for each tenant's badges of the block at once. Rows of a tenant whose schema the
// job does not know yet are left to a later look-ahead (their own row looks the tenant up and
// logs as always); so is a badge read before.
void read_badges_ahead(Context& ctx, const SelectiveWriters& writers,
                       std::span<const AswDnlRecord> rows, std::size_t at,
                       const TenantRow& tenant) {
    JobReads& job = ctx.state.job_reads;
    const AswDnlRecord& here = rows[at];
    if (here.badge.empty() ||
        job.badge_records.contains({tenant.schema, here.tenant, here.badge})) {
        return;
    }
    // By schema and tenant number: the tenant (with the licence of its first row) and badges.
    std::map<std::pair<std::string, std::string>, std::pair<TenantRow, std::vector<std::string>>>
        by_tenant;
    std::set<TenantBadge> seen;
    std::size_t taken = 0;
    for (std::size_t i = at; i < rows.size() && taken < kBlockKeys; ++i) {
        const AswDnlRecord& row = rows[i];
        const auto schema = job.schemas.find({row.tenant, row.licence});
        if (row.badge.empty() || schema == job.schemas.end()) continue;
        TenantBadge key{schema->second, row.tenant, row.badge};
        if (job.badge_records.contains(key) || !seen.insert(key).second) continue;
        auto& [of, badges] = by_tenant[{schema->second, row.tenant}];
        if (badges.empty()) of = {row.licence, row.tenant, schema->second, {}};
        badges.push_back(row.badge);
        ++taken;
    }
    for (const auto& [where, read] : by_tenant) {
        const auto& [of, badges] = read;
        writers.read_badges(ctx, of, badges);
        // What the look-ahead left open, the badge's own reads answer.
        for (const std::string& badge : badges) {
            job.badge_records.try_emplace({where.first, where.second, badge});
        }
    }
}

// Before the class writer of row `at` runs, when the job has not read its badge's classes
// yet: the class rows of the badges of the rows from `at` on, at most a block of them,
// whatever their tenants. They are the system's rows, the same for every tenant, so a block
// of the job's badges is one statement however many tenants its rows name.
void read_classes_ahead(Context& ctx, const SelectiveWriters& writers,
                        std::span<const AswDnlRecord> rows, std::size_t at) {
    JobReads& job = ctx.state.job_reads;
    const AswDnlRecord& here = rows[at];
    if (here.badge.empty() || job.class_rows.contains(here.badge)) return;
    std::vector<std::string> badges;
    std::set<std::string_view> seen;
    for (std::size_t i = at; i < rows.size() && badges.size() < kBlockKeys; ++i) {
        const std::string& badge = rows[i].badge;
        if (badge.empty() || job.class_rows.contains(badge) || !seen.insert(badge).second) {
            continue;
        }
        badges.push_back(badge);
    }
    std::sort(badges.begin(), badges.end());
    writers.read_classes(ctx, badges);
    // What the look-ahead left open, the class writer's own read answers.
    for (const std::string& badge : badges) job.class_rows.try_emplace(badge);
}

void process_row(Context& ctx, const SelectiveWriters& writers, std::span<const AswDnlRecord> rows,
                 std::size_t at, RowOutcome& outcome) {
    const AswDnlRecord& row = rows[at];
    std::string schema;
    const DbStatus found = schema_of(ctx, row, schema);
    if (!found.ok()) {
        if (found.code != SQL_NO_DATA) {
            ctx.db.log_failure(found.failure, "Fehler bei der Funktion SQLGetSchema(). RC: %ld",
                               static_cast<long>(found.code));
            outcome.failed = true;
        }
        outcome.stop = true;
        return;
    }
    const TenantRow tenant{row.licence, row.tenant, schema, {}};
    if (ctx.state.job_reads.active && writers.read_badges && writers.read_classes) {
        read_badges_ahead(ctx, writers, rows, at, tenant);
        read_classes_ahead(ctx, writers, rows, at);
    }

    if (!row.badge.empty()) {
        if (!write_updates(ctx, writers, tenant, UpdateKey::Badge, row.badge, outcome)) return;
    }
    for (const std::string& authorisation_class : writers.classes(ctx)) {
        write_control_areas(ctx, writers, tenant, authorisation_class, outcome);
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

ExportResult Fill_SelAswDnl(Context& ctx, std::string_view job_key, const SelectiveWriters& writers,
                            const SelectiveLimits& limits) {
    PreparedScope prepared(ctx.db);
    JobReadsScope reads(ctx.state.job_reads, limits.keep_reads);
    begin_update_job(ctx);
    Cursor jobs(ctx.db, kQvsAswDnl);
    const DbStatus opened = SQLOpenQvsAswDnl(jobs, job_key);
    if (!opened.ok()) {
        ctx.db.log_failure(opened.failure, "Fehler in Fkt. SQLOpenQvsAswDnl(). RC: %ld",
                           static_cast<long>(opened.code));
        return kQueryFailed;
    }
    std::vector<AswDnlRecord> rows;
    const ExportResult collected = collect_job(ctx, jobs, limits, rows);
    jobs.close();
    if (collected == kListCannotGrow) return kListCannotGrow;

    RowOutcome outcome;
    ctx.state.job_rows = rows.size();
    // A job read only in part is not processed at all: its update files would tell the
    // terminal system about some badges of the job and not others.
    if (collected != kWritten) {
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
        return outcome.writer_result != kWritten ? outcome.writer_result : kQueryFailed;
    }
    ctx.log.LogMessage("Selektiver Import fertig.");
    return kWritten;
}

}  // namespace zeklor
