// The frame every exporter follows: replace the target file, log the start, read cursors
// writing one record per row, close, log the outcome, return 0, 1 or 2. The records go to
// the target's temporary file, which takes the target's name only when the export is
// written; a failed export leaves no file under the target's name.
#pragma once

#include <functional>
#include <span>

#include "db/cursor.h"
#include "state/context.h"

namespace zeklor {

// Exporter results. A file that could not be written completely (a write or its close
// failed) counts as not opened: run control retries it without a reconnect, as it does a
// list that cannot grow (a job's rows, a badge's classes). A query failed: run control
// reconnects before it retries.
enum ExportResult : int { kWritten = 0, kNotOpened = 1, kQueryFailed = 2, kListCannotGrow = 3 };

// Logged when a write or the close of an interface or update file failed.
inline constexpr const char* kWriteFailedText = "Schreiben der Datei %s fehlgeschlagen";
// Logged right after a failed opening, write, close or rename: the system's reason.
inline constexpr const char* kFileReasonText = "Grund: %s";

// Logs `text` with `path`, then the system's `reason` on a line of its own (when one is
// known).
void log_file_failure(Context& ctx, const char* text, const std::string& path,
                      const std::string& reason);

// Closes the open file, finishing it when `complete` (a new interface file then takes its
// name) and discarding it otherwise (a new interface file then leaves nothing under its
// name); false (logged with `path`) when anything written to it was lost or, for a finished
// new file, the rename onto its name failed.
bool close_output(Context& ctx, const std::string& path, bool complete = true);

// The texts of one file; the wording differs slightly from file to file.
struct FrameTexts {
    const char* open_failed = "Oeffnen der Datei %s fehlgeschlagen";
    const char* starting = "Importdatei : %s fuellen...";
    const char* failed = "Import %s fehlgeschlagen.";
    const char* done = "Import %s fertig.";
    const char* tenant_line = "Schema:%s Lizenz:%s Mandant:%s";
};

// The error texts of one cursor, each with one %ld for the code.
struct CursorTexts {
    const char* open_error;
    const char* fetch_error;
};

// What a body reports back to the frame.
enum class BodyResult {
    Written,     // every row written
    Failed,      // a fetch (or a later step) failed: logged, the closing message follows
    OpenFailed,  // a cursor could not be opened: logged, no closing message in a single file
};

using RowFn = std::function<void(const RowRecord&)>;
// A row's step that can fail: false ends the loop as a failed read (the step has logged why).
using RecordStep = std::function<bool(const RowRecord&)>;

// Opens the cursor in `schema` (which its texts' "%s" name), writes through `on_row` for every
// row, closes it. Open and fetch failures are logged with the cursor's texts.
BodyResult read_cursor(Context& ctx, Cursor& cursor, std::string_view schema,
                       const CursorTexts& texts, std::span<const Param> params,
                       const RowFn& on_row);

// As read_cursor, with a step per row that may fail: the first failing step ends the loop
// with Failed, the cursor closed.
BodyResult read_records(Context& ctx, Cursor& cursor, std::string_view schema,
                        const CursorTexts& texts, std::span<const Param> params,
                        const RecordStep& step);

// A record loop that reads its rows a block at a time, for files that answer the lookups of
// a block of records at once: `take` keeps each row of a block (at most `block_rows`), then
// `end_block` handles the rows kept (false ends the loop as a failed read it has logged). A
// fetch failure is logged after the rows before it were handled; the cursor is closed.
using BlockStep = std::function<bool()>;
BodyResult read_blocks(Context& ctx, Cursor& cursor, std::string_view schema,
                       const CursorTexts& texts, std::span<const Param> params,
                       std::size_t block_rows, const RowFn& take, const BlockStep& end_block);

using Body = std::function<BodyResult(Context&)>;
// The body of a file with tenant loop, for one tenant.
using TenantBody = std::function<BodyResult(Context&, const TenantRow& tenant)>;
// What a file does once between its start message and its first cursor.
using Prologue = std::function<void(Context&)>;

// The frame without tenant loop.
ExportResult run_export(Context& ctx, const FrameTexts& texts, const Body& body);

// The frame with tenant loop: `prologue` (when given) runs after the start message, then
// `per_tenant` once per tenant of the tenant cursor, handed that tenant; the first failure
// ends the loop.
ExportResult run_tenant_export(Context& ctx, const FrameTexts& texts, const TenantBody& per_tenant,
                               const Prologue& prologue = {});

}  // namespace zeklor
