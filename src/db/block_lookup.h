// Lookups answered for a block of records at once: one statement with the keys of up to
// kBlockKeys records bound, instead of one statement per record. Each key comes with its
// position in the block ("%k" in the texts becomes "(1, ?), (2, ?), ..."), and the database
// compares it with the table's key exactly as the record's own lookup would, so the rows
// of a position are those that lookup would see. What a block cannot tell for sure (more
// than one row where the lookup takes the first one in the server's order, a value cut),
// and any failure of the block's statement, the caller answers with the record's own
// lookup, as before.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/cursor.h"

namespace zeklor {

inline constexpr std::size_t kBlockKeys = 1000;
// Fewer records than this are looked up one by one: a block costs more for them.
inline constexpr std::size_t kBlockMinimum = 2;

// A block query: its texts (both dialects) with "%k" for the list of keys and "%s" for the
// schema, and its columns after the first, which is the key's position (from 1). Built once
// (a namespace-scope constant), read by every block.
class BlockQuery {
public:
    // `extra_parameters` markers follow the keys in both texts: values that all keys of a
    // block share (the tenant number).
    BlockQuery(QueryText query, std::span<const Column> columns, int extra_parameters = 0);
    BlockQuery(const BlockQuery&) = delete;
    BlockQuery& operator=(const BlockQuery&) = delete;
    const CursorDecl& decl() const { return decl_; }
    std::span<const Column> columns() const { return columns_; }

private:
    std::string sql_server_;
    std::string sqlite_;
    std::vector<Column> all_columns_;  // the position, then `columns`
    std::span<const Column> columns_;
    CursorDecl decl_;
};

// True for the texts of block queries.
bool is_block_text(std::string_view text);

// The rows a block query gave for each position of the block.
class BlockAnswers {
public:
    // With `all_rows`, every row of each position is kept (rows_of), not only the first.
    explicit BlockAnswers(const BlockQuery& query, bool all_rows = false);

    // Runs the query in `schema` for `keys` (at most kBlockKeys; the rest of the places hold
    // NULL) and the query's extra values after them. False when any step failed: then
    // nothing here is usable. The session's diagnostic record is left as it was.
    bool run(Session& session, std::string_view schema, std::span<const std::string> keys,
             std::span<const Param> extra = {});
    // Nothing usable: the records' own lookups answer (a block of one record asks no less
    // of the database that way).
    void forget() { ran_ = false; }

    bool ran() const { return ran_; }
    // Rows given for the key at `index` (from 0).
    std::size_t rows(std::size_t index) const { return counts_[index]; }
    // The first row given for it, in the query's order (empty without rows).
    const RowRecord& first(std::size_t index) const { return firsts_[index]; }
    // One of the first row's text fields came cut (with all_rows: of any row's).
    bool first_cut(std::size_t index) const { return cut_[index]; }
    // Every row given for the key at `index`, in the query's order (all_rows only).
    const std::vector<RowRecord>& rows_of(std::size_t index) const { return all_[index]; }

private:
    const BlockQuery& query_;
    bool all_rows_;
    bool ran_ = false;
    std::vector<std::vector<RowRecord>> all_;
    std::vector<std::size_t> counts_;
    std::vector<RowRecord> firsts_;
    std::vector<bool> cut_;
};

}  // namespace zeklor
