// The balance reads: the badge cursor of the balance file, and the five single-row reads
// that fill a holder's value set and the fixed fields of its balance record. All of them
// run in the tenant's schema; the tenant and personnel numbers are bound parameters.
#pragma once

#include <string>
#include <string_view>

#include "balance/sald_record.h"
#include "db/block_lookup.h"
#include "db/cursor.h"
#include "state/context.h"

namespace zeklor {

// Every badge of one tenant valid at the server's current moment, with its sites (plain).
extern const CursorDecl kSaldCursor;

// The reads of each holder, in the order they run, each declared once with its lookup and
// its block query; kSfvRead is the second statement of SQLReadSfz.
extern const KeyedRead kUrvRead;
extern const KeyedRead kUtgRead;
extern const KeyedRead kSfzRead;
extern const KeyedRead kSfvRead;
extern const KeyedRead kTgbRead;
extern const KeyedRead kTagRead;

// The badges of kSaldCursor, each with every read of its holder beside it, in one statement
// (see db/block_lookup.h): the badge's columns, from column 5 on the reads' answers.
extern const KeyedCursor kSaldReads;

// Where a read finds its answers made ahead: the answers of kSaldReads for a badge's row
// (index 0), or none.
struct BlockRow {
    const KeyedAnswers* blocks = nullptr;
    std::size_t index = 0;
};

// Idn, Sto, Liz, Mnd and the personnel number from a row of the badge cursor.
void take_sald_row(const RowRecord& row, SaldRecord& record, std::string& personnel_number);

// Each read, in the tenant's `schema`: 0 a row was read, 100 none, -1 no statement or the query
// failed (with its failure), any other fetch result as the driver gave it. Only a delivered row
// changes the value set and the record, and a NULL column leaves its value as it was. With `block`,
// the read takes its block's answer where the block has one (no row, or one row with nothing cut)
// and runs itself otherwise, giving the same either way.

// Holiday carry-over of the current year: UVJ, UAN, ULJ, then W03, W08, W04.
DbStatus SQLReadUrv(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block = {});
// Holiday days of the latest day before now: UGE, UVP, URS, then W05 to W07.
DbStatus SQLReadUtg(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block = {});
// Shift free time of yesterday (SAN, SGE, SRS, SVP, SAT) and its carry-over of yesterday's
// year (SVJ); the result is the carry-over's. Fills no record field.
DbStatus SQLReadSfz(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block = {});
// Balance values of the latest day before today: the date, SA1 to SA7, then W01, W02,
// W09 to W16.
DbStatus SQLReadTgb(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block = {});
// Traffic-light account of the latest day before today, then Akp.
DbStatus SQLReadTag(Context& ctx, std::string_view schema, std::string_view personnel_number,
                    SaldRecord& record, SaldValues& values, BlockRow block = {});

// The text a holiday read writes: the default for a value of exactly 0, else the signed
// days text.
std::string holiday_text(double value);

}  // namespace zeklor
