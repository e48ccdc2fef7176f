#include "files/bkl.h"

#include <algorithm>
#include <optional>
#include <string>

#include "db/block_lookup.h"
#include "frame/export_frame.h"
#include "frame/record_fields.h"
#include "frame/update_file.h"

namespace zeklor {

namespace {

// badge number, class, licence and tenant number (trimmed), BKLSTM as an integer
constexpr Column kAswBklColumns[] = {{51, true}, {6, true}, {6, true}, {6, true}, {0, false, true}};

constexpr RecordField kBklFields[] = {
    from_column(50, 0), from_column(5, 1), from_column(5, 2), from_column(5, 3),
    given(1),  // BKLSTM as its decimal text
};
constexpr auto kBklWidths = widths_of(kBklFields);

}  // namespace

// An assignment counts on the whole of its first and last day: both bounds are compared
// with today's midnight, which is what the server's comparison of a date column with the
// text yyyymmdd amounts to. The SQLite texts trim and fold case where the server compares
// padded and case-insensitively (DISTINCT, ORDER BY, the badge number). The full file, the
// badge of a selective run and a block of its badges read the same columns and rows.
#define ZEKLOR_BKL_SERVER_COLUMNS "BKLASW, BKLBKL, BKLLIZ, BKLMND, BKLSTM"
#define ZEKLOR_BKL_SERVER_HEAD                                                    \
    "SELECT DISTINCT " ZEKLOR_BKL_SERVER_COLUMNS                                  \
    " FROM   QVSYSTEM.QVS301BKL WHERE  BKLGVO <= "                                \
    "convert(char(8), CURRENT_TIMESTAMP, 112) AND   (BKLGBI >= convert(char(8), " \
    "CURRENT_TIMESTAMP, 112)     OR BKLGBI IS NULL)"
#define ZEKLOR_BKL_SERVER_ORDER " ORDER BY BKLASW, BKLBKL"
#define ZEKLOR_BKL_SQLITE_COLUMNS                                                 \
    "rtrim(BKLASW) COLLATE NOCASE, rtrim(BKLBKL) COLLATE NOCASE, rtrim(BKLLIZ), " \
    "rtrim(BKLMND), BKLSTM"
#define ZEKLOR_BKL_SQLITE_TABLE "\"QVSYSTEM.QVS301BKL\""
#define ZEKLOR_BKL_SQLITE_VALID                                                             \
    "datetime(BKLGVO) <= datetime('now','localtime','start of day') AND (datetime(BKLGBI) " \
    ">= datetime('now','localtime','start of day') OR BKLGBI IS NULL)"
#define ZEKLOR_BKL_SQLITE_HEAD                                                    \
    "SELECT DISTINCT " ZEKLOR_BKL_SQLITE_COLUMNS " FROM " ZEKLOR_BKL_SQLITE_TABLE \
    " WHERE " ZEKLOR_BKL_SQLITE_VALID

const CursorDecl kAswBkl{
    {ZEKLOR_BKL_SERVER_HEAD ZEKLOR_BKL_SERVER_ORDER, ZEKLOR_BKL_SQLITE_HEAD " ORDER BY 1, 2"},
    kAswBklColumns,
    Variant::Diagnostic,
    0};

const CursorDecl kAswBklSel{
    .query = {ZEKLOR_BKL_SERVER_HEAD " AND BKLASW = ?" ZEKLOR_BKL_SERVER_ORDER,
              ZEKLOR_BKL_SQLITE_HEAD " AND rtrim(BKLASW) = rtrim(?) COLLATE NOCASE ORDER BY 1, 2"},
    .columns = kAswBklColumns,
    .variant = Variant::Diagnostic,
    .parameters = 1,
    .prepared = true};

// The selective query for a block of badges: each badge bound with its position and
// compared as kAswBklSel compares it, its rows in that query's order. Today's text is
// computed once for the block ("c(x)"; TOP 1 keeps the server from putting the conversion
// back into the comparison of every row of the table, which without an index on the badge
// column it scans whole).
const BlockQuery kAswBklSelBlock{
    {"WITH k(n, v) AS (%k), c(x) AS (SELECT TOP 1 convert(char(8), CURRENT_TIMESTAMP, 112)) "
     "SELECT DISTINCT k.n, " ZEKLOR_BKL_SERVER_COLUMNS
     " FROM k CROSS JOIN c JOIN QVSYSTEM.QVS301BKL ON BKLASW = k.v WHERE BKLGVO <= c.x AND "
     "(BKLGBI >= c.x OR BKLGBI IS NULL) ORDER BY k.n, BKLASW, BKLBKL",
     "WITH k(n, v) AS (%k) SELECT DISTINCT k.n, " ZEKLOR_BKL_SQLITE_COLUMNS
     " FROM k JOIN " ZEKLOR_BKL_SQLITE_TABLE
     " ON rtrim(BKLASW) = rtrim(k.v) COLLATE NOCASE WHERE " ZEKLOR_BKL_SQLITE_VALID
     " ORDER BY 1, 2, 3"},
    kAswBklColumns};

#undef ZEKLOR_BKL_SERVER_COLUMNS
#undef ZEKLOR_BKL_SERVER_HEAD
#undef ZEKLOR_BKL_SERVER_ORDER
#undef ZEKLOR_BKL_SQLITE_COLUMNS
#undef ZEKLOR_BKL_SQLITE_TABLE
#undef ZEKLOR_BKL_SQLITE_VALID
#undef ZEKLOR_BKL_SQLITE_HEAD

namespace {

constexpr CursorTexts kAswBklTexts{"Fehler in Fkt. SQLOpenAswBkl(). RC: %ld",
                                   "Fehler in Fkt. SQLFetchAswBkl(). RC: %ld"};
constexpr CursorTexts kAswBklSelTexts{"Fehler in Fkt. SQLOpenAswBkl_Sel(). RC: %ld",
                                      "Fehler in Fkt. SQLFetchAswBkl_Sel(). RC: %ld"};

// The integer is written as its whole decimal text, however long: a cut number would be
// another number.
std::string stm_text(const RowRecord& row) {
    return std::to_string(row.integer(4));
}

AswBklRecord to_record(const RowRecord& row) {
    return AswBklRecord{std::string(row.view(0)), std::string(row.view(1)),
                        std::string(row.view(2)), std::string(row.view(3)), stm_text(row)};
}

void Write_AswBkl(InterfaceFile& out, const RowRecord& row) {
    const std::string stm = stm_text(row);
    write_fields(out, kBklLayout, kBklFields, row, nullptr, {stm});
}

}  // namespace

const RecordLayout kBklLayout{kBklWidths, true};

ExportResult Fill_AswBkl(Context& ctx) {
    return run_export(ctx, FrameTexts{}, [](Context& c) {
        Cursor cursor(c.db, kAswBkl);
        return read_cursor(c, cursor, kSystemSchema, kAswBklTexts, {},
                           [&c](const RowRecord& row) { Write_AswBkl(c.out, row); });
    });
}

void read_class_block(Context& ctx, std::span<const std::string> badges) {
    JobReads& job = ctx.state.job_reads;
    if (!job.active || badges.size() < kBlockMinimum) return;
    badges = badges.first(std::min(badges.size(), kBlockKeys));
    BlockAnswers rows(kAswBklSelBlock, true);
    if (!rows.run(ctx.db, {}, badges)) return;
    for (std::size_t i = 0; i < badges.size(); ++i) {
        std::optional<std::vector<RowRecord>> answer;
        if (!rows.first_cut(i)) answer = rows.rows_of(i);
        job.class_rows.insert_or_assign(badges[i], std::move(answer));
    }
}

ExportResult Fill_AswBklUpd(Context& ctx, std::string_view badge) {
    const FrameTexts texts{};
    std::string path;
    if (!open_update_target(ctx, kAswBklUpdate, texts, path)) {
        return kNotOpened;
    }
    ctx.log.logf(texts.starting, path.c_str());

    // The badge's rows as the job's block read them (taken, so that the job keeps no more
    // than a block of badges), or from its own cursor.
    JobReads& job = ctx.state.job_reads;
    std::optional<std::vector<RowRecord>> kept;
    if (const auto read = job.class_rows.find(badge); read != job.class_rows.end()) {
        kept = std::move(read->second);
        job.class_rows.erase(read);
    }
    std::size_t next = 0;
    std::optional<Cursor> cursor;
    // The next row, from what the block kept or from the cursor: 0, 100, or the cursor's error.
    const RowRecord* row = nullptr;
    const auto fetch = [&] {
        if (!kept) {
            const DbStatus fetched = cursor->fetch();
            row = &cursor->row();
            return fetched;
        }
        if (next == kept->size()) return DbStatus{SQL_NO_DATA, {}};
        row = &(*kept)[next++];
        return DbStatus{};
    };
    const auto close = [&] {
        if (cursor) cursor->close();
    };
    if (!kept) {
        cursor.emplace(ctx.db, kAswBklSel);
        const Param params[] = {Param::text(badge)};
        const DbStatus opened = cursor->open({}, params);
        if (!opened.ok()) {
            ctx.db.log_failure(opened.failure, kAswBklSelTexts.open_error,
                               static_cast<long>(opened.code));
            cursor->close();
            return finish_update_target(ctx, path, texts, BodyResult::OpenFailed);
        }
    }
    AswBklList& list = ctx.state.badge_classes;
    BodyResult result = BodyResult::Written;
    for (;;) {
        // The slot is taken before the fetch and given back when no row comes.
        if (!list.grow()) {
            list.clear();
            ctx.log.LogMessage("Fehler Speicherallokierung in Fill_AswBklUpd()!");
            close();
            // Set aside for the job without a closing message, as after a failed opening.
            finish_update_target(ctx, path, texts, BodyResult::OpenFailed);
            return kListCannotGrow;
        }
        const DbStatus fetched = fetch();
        if (!fetched.ok()) {
            list.give_back();
            if (fetched.code != SQL_NO_DATA) {
                ctx.db.log_failure(fetched.failure, kAswBklSelTexts.fetch_error,
                                   static_cast<long>(fetched.code));
                result = BodyResult::Failed;
            }
            break;
        }
        list.last() = to_record(*row);
        Write_AswBkl(ctx.out, *row);
    }
    close();
    return finish_update_target(ctx, path, texts, result);
}

}  // namespace zeklor
