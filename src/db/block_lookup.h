// Lookups answered for a block of records at once: one statement with the keys of up to
// kBlockKeys records bound, instead of one statement per record. Each key comes with its
// position in the block ("WITH k(n, v) AS (%k)" in the texts: "%k" becomes rows of the
// positions and a marker each, in each dialect's form), and the database
// compares it with the table's key exactly as the record's own lookup would, so the rows
// of a position are those that lookup would see. What a block cannot tell for sure (more
// than one row where the lookup takes the first one in the server's order, a value cut),
// and any failure of the block's statement, the caller answers with the record's own
// lookup, as before.
//
// A read made for every record by its key is declared once (`KeyedRead`): its columns,
// table, key, condition, latest row, order and the server's constant it compares with, in
// both dialects. Its single-row lookup is made from that declaration, and so is the block
// statement of every `KeyedBlock` it belongs to: one read, or several that a writer makes
// for each record, answered for a block of records by one statement, the keys bound once.
// `read_keyed` is the one rule that takes the block's answer or asks the record's own
// lookup. A block statement has no subquery per joined row: the latest row of every key
// comes from one grouped query joined back, the constants are computed once.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/cursor.h"

namespace zeklor {

inline constexpr std::size_t kBlockKeys = 1000;
// Fewer records than this are looked up one by one: a block costs more for them.
inline constexpr std::size_t kBlockMinimum = 2;

// A block query: its texts (both dialects) with "%k" for the rows of keys and "%s" for the
// schema, and its columns after the first, which is the key's position (from 1). Built once
// (a namespace-scope constant), read by every block.
// With `first_of_many`, the read takes the first row of a key in the query's order, which
// the block query gives in the same order: a block's first row answers however many came.
class BlockQuery {
  public:
    // `extra_parameters` markers follow the keys in both texts: values that all keys of a
    // block share (the tenant number).
    BlockQuery(QueryText query, std::span<const Column> columns, bool first_of_many = false,
               int extra_parameters = 0);
    BlockQuery(const BlockQuery&) = delete;
    BlockQuery& operator=(const BlockQuery&) = delete;
    const CursorDecl& decl() const { return decl_; }
    std::span<const Column> columns() const { return columns_; }
    bool first_of_many() const { return first_of_many_; }

  private:
    std::string sql_server_;
    std::string sqlite_;
    std::vector<Column> all_columns_;  // the position, then `columns`
    std::span<const Column> columns_;
    bool first_of_many_;
    CursorDecl decl_;
};

// True for the texts of block queries, keyed blocks and keyed cursors.
bool is_block_text(std::string_view text);
// True for the texts of keyed cursors.
bool is_keyed_cursor_text(std::string_view text);

// The rows a block query gave for each position of the block.
class BlockAnswers {
  public:
    // With `all_rows`, every row of each position is kept (rows_of), not only the first.
    explicit BlockAnswers(const BlockQuery& query, bool all_rows = false);
    // The answers of one read of a keyed block (see KeyedAnswers), first rows only.
    BlockAnswers(std::span<const Column> columns, bool first_of_many);

    // Runs the query in `schema` for `keys` (at most kBlockKeys; the rest of the places hold
    // NULL) and the query's extra values after them. False when any step failed, or for
    // fewer than kBlockMinimum keys (nothing is asked then): nothing here is usable.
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
    // The block tells for sure what the record's own lookup would give for the key at
    // `index`: it ran, and gave no row, or a first row with nothing cut that is the only one
    // or the one the read takes of many.
    bool answers(std::size_t index) const;
    // Every row given for the key at `index`, in the query's order (all_rows only).
    const std::vector<RowRecord>& rows_of(std::size_t index) const { return all_[index]; }

  private:
    friend class KeyedAnswers;
    // A new block of `count` keys (at most kBlockKeys), nothing found yet.
    void begin(std::size_t count);
    // `rows` more rows found for the key at `index`, the first of them in `row` from
    // column `first` on (the columns of this read).
    void add(std::size_t index, std::size_t rows, const RowRecord& row, std::size_t first);

    const BlockQuery* query_ = nullptr;  // what run() asks (none for a keyed block's read)
    std::span<const Column> columns_;
    bool first_of_many_;
    bool all_rows_;
    bool ran_ = false;
    std::vector<std::vector<RowRecord>> all_;
    std::vector<std::size_t> counts_;
    std::vector<RowRecord> firsts_;
    std::vector<bool> cut_;
};

// One dialect's text of a read made for each record by its key, written without table
// aliases (the block query joins the keys as "k(n, v)"): "%s" stands for the schema, "%v" in
// `key` for the record's key, "%c" in `condition` and `before` for `constant`.
struct KeyedText {
    std::string_view columns;         // the select list (after `clock_column`)
    std::string_view table;           // the table, with "%s"
    std::string_view key;             // the comparison of the table's key with "%v"
    std::string_view condition = {};  // what else a row must meet, or empty
    // When set: of the rows that meet the condition and `before`, only those whose `latest`
    // is the greatest count (the latest row before a moment).
    std::string_view latest = {};
    std::string_view before = {};
    // When set: the read takes the first row in this order (TOP 1, LIMIT 1).
    std::string_view order = {};
    // A value of the server's clock the conditions compare with (a moment, a year): the
    // block query computes it once, as "c(x)", not for every row it compares.
    std::string_view constant = {};
    // When set: the first column, a value of the server's clock the same for every row
    // (today's text), selected before `columns`; the block query computes it once with the
    // constants, as "c(y)", not for every row it gives.
    std::string_view clock_column = {};
};

struct KeyedQuery {
    KeyedText sql_server;
    KeyedText sqlite;
};

// A read declared once, made into its single-row lookup (the key bound once for every
// place it is compared). Built once (a namespace-scope constant).
class KeyedRead {
  public:
    KeyedRead(const KeyedQuery& query, std::span<const Column> columns,
              LookupFailures failures = {});
    KeyedRead(const KeyedRead&) = delete;
    KeyedRead& operator=(const KeyedRead&) = delete;
    const LookupDecl& lookup() const { return lookup_; }
    const KeyedQuery& query() const { return query_; }
    std::span<const Column> columns() const { return lookup_.columns; }
    // The read takes the first row of several in its order.
    bool first_of_many() const { return !query_.sql_server.order.empty(); }

  private:
    KeyedQuery query_;
    std::string lookup_sql_server_, lookup_sqlite_;
    LookupDecl lookup_;
};

// What a keyed block and a keyed cursor are made of: the reads, the statement's texts in
// both dialects, its row (what comes before the reads, then for each read its number of
// rows where it has one and its columns) and its declaration. Built once, by one of them.
class KeyedStatement {
  public:
    KeyedStatement(const KeyedStatement&) = delete;
    KeyedStatement& operator=(const KeyedStatement&) = delete;
    const CursorDecl& decl() const { return decl_; }
    std::span<const KeyedRead* const> reads() const { return reads_; }
    // The column of a row where each read begins: its number of rows (where the row has
    // one), then its columns.
    std::span<const std::size_t> first_columns() const { return first_columns_; }

  protected:
    using Text = std::function<std::string(std::span<const KeyedRead* const>, Dialect)>;
    // `text` makes the statement's text of the reads in a dialect; `head` the row's columns
    // before the reads'; `counted` gives every read its number of rows; the statement's
    // variant, its parameters and whether they are bound to its own statement follow.
    KeyedStatement(std::initializer_list<const KeyedRead*> reads, const Text& text,
                   std::vector<Column> head, bool counted, Variant variant, int parameters,
                   bool values_bound);

  private:
    std::vector<const KeyedRead*> reads_;
    std::string sql_server_, sqlite_;
    std::vector<std::size_t> first_columns_;  // filled with columns_
    std::vector<Column> columns_;
    CursorDecl decl_;
};

// The reads a writer makes for each record by one key, answered for a block of records by
// one statement ("%k" for the keys, no other parameter): for several reads one row for
// every key, with the number of rows each read found and its first row in the read's
// order; for one read its rows themselves, each with its key's position. Built once (a
// namespace-scope constant) from reads declared before it.
class KeyedBlock : public KeyedStatement {
  public:
    KeyedBlock(std::initializer_list<const KeyedRead*> reads);
};

// A cursor whose every row comes with the reads a writer makes for it by the key in one of
// its columns, in one statement: the cursor's own text, its rows numbered in the order it
// gives them, each row's key as the row holds it (the column's text cut to what the
// cursor's field holds, a NULL as an empty text: what the record's own lookup binds), and
// the reads answered beside each row. A row is the cursor's columns, its number, then for
// each read its number of rows and its first row. The rows come in the cursor's order; a
// row may come more than once, each time with another row of a read that has several (the
// embedded backend's form): KeyedRows hands it on once. Its parameters are the cursor's.
// Built once (a namespace-scope constant) from a cursor and reads declared before it.
class KeyedCursor : public KeyedStatement {
  public:
    // `key_name` names the column at `key_column` in both texts of `rows`.
    KeyedCursor(const CursorDecl& rows, std::string_view key_name, std::size_t key_column,
                std::initializer_list<const KeyedRead*> reads);
    // The column of a row's number (after the cursor's columns).
    std::size_t number_column() const { return first_columns().front() - 1; }
};

// The answers of a keyed block's reads for one block of records, or of a keyed cursor's
// reads for its current row.
class KeyedAnswers {
  public:
    explicit KeyedAnswers(const KeyedBlock& block);
    explicit KeyedAnswers(const KeyedCursor& cursor);
    // Runs the block's statement in `schema` for `keys` (at most kBlockKeys; the rest of
    // the places hold NULL). False when any step failed, or for fewer than kBlockMinimum
    // keys, or for a keyed cursor's answers (nothing is asked then): nothing here is usable.
    bool run(Session& session, std::string_view schema, std::span<const std::string> keys);
    // The answers of a keyed cursor's row, for one record at index 0.
    void take(const RowRecord& row);
    // Nothing usable: the records' own lookups answer.
    void forget();
    // The answers of `read` (null when the block does not make it).
    const BlockAnswers* of(const KeyedRead& read) const;

  private:
    KeyedAnswers(const KeyedStatement& statement, const KeyedBlock* block);
    // The first row of each read and its number of rows, for the record at `index`.
    void add_firsts(std::size_t index, const RowRecord& row);
    const KeyedBlock* block_;  // what run() asks (none for a keyed cursor's answers)
    std::span<const KeyedRead* const> reads_;
    std::span<const std::size_t> first_columns_;
    std::vector<BlockAnswers> answers_;
};

// The rows of a keyed cursor, one record at a time with its reads' answers. A row that comes
// more than once (a read with several rows) is handed on once, with no answer: the record's
// own lookups answer each of its reads.
class KeyedRows {
  public:
    KeyedRows(Session& session, const KeyedCursor& cursor);
    DbStatus open(std::string_view schema, std::span<const Param> params);
    // The next record: 0 with row() and answers(), SQL_NO_DATA after the last, or the failed
    // fetch (also one that looked ahead for a repeat of the record).
    DbStatus next();
    const RowRecord& row() const { return current_; }
    const KeyedAnswers& answers() const { return answers_; }
    void close() { cursor_.close(); }

  private:
    // Fetches the next row into ahead_; false at the end or on a failure (in end_).
    bool fetch_ahead();
    const KeyedCursor& decl_;
    Cursor cursor_;
    KeyedAnswers answers_;
    RowRecord current_, ahead_;
    bool have_ahead_ = false;
    DbStatus end_;  // the fetch that found no row, once it has come
    bool ended_ = false;
};

// The texts of a read's single-row lookup in its dialect, of a keyed block's statement
// (with "%k"), and of a keyed cursor's statement: `rows` the cursor's text, `key_column`
// the key's column named in it, `key_width` the bytes its field holds.
std::string keyed_lookup_text(const KeyedText& text, Dialect dialect);
std::string keyed_block_text(std::span<const KeyedRead* const> reads, Dialect dialect);
std::string keyed_cursor_text(std::string_view rows, std::string_view key_column,
                              std::size_t key_width, std::span<const KeyedRead* const> reads,
                              Dialect dialect);

// One record's read: the block's answer at `index` where it has one (`block` may be null),
// else the record's own lookup with `key` bound. `take` sees the row when one came. The
// result is the lookup's (lookup_result): 0 a row, 100 none, or the failure's code with
// the failure.
using TakeRow = std::function<void(const RowRecord&)>;
DbStatus read_keyed(Session& session, std::string_view schema, const KeyedRead& read,
                    const BlockAnswers* block, std::size_t index, std::string_view key,
                    const TakeRow& take);

}  // namespace zeklor
