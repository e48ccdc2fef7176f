#include "db/block_lookup.h"

#include <algorithm>
#include <cstring>

namespace zeklor {

namespace {

constexpr std::string_view kKeysMarker = "%k";
constexpr Column kPositionColumn{sizeof(std::int32_t), false, true};

// On SQLite the keys come as arrays of kKeyGroup, each made by one call of json_array (a
// function takes at most 127 values there).
constexpr std::size_t kKeyGroup = 100;
static_assert(kBlockKeys % kKeyGroup == 0);

// What marks a block statement: how each dialect's key rows begin, or how a keyed cursor's
// rows begin.
constexpr std::string_view kServerKeys = "SELECT n, v FROM (VALUES (1, ?), (2, ?)";
constexpr std::string_view kSqliteKeys = "FROM json_each(json_array(json_array(?, ?";
constexpr std::string_view kCursorRows = "WITH b AS (SELECT d.*, ROW_NUMBER() OVER (";

// The block's keys as rows (n, v), n the position from 1, one marker each. The server reads
// them from a list of values, SQLite from arrays of JSON texts: it copies a common table
// expression's whole text for every reference to it while it prepares a statement, and a
// thousand rows of values cost about 0.55 MiB a copy (3.9 MiB in a statement that refers
// to the keys seven times); the arrays take a tenth of it. A JSON text gives back every key
// as it was bound (any byte, blanks, quotes, NULL).
std::string key_rows(Dialect dialect) {
    std::string rows;
    if (dialect == Dialect::SqlServer) {
        rows = "SELECT n, v FROM (VALUES ";
        for (std::size_t i = 1; i <= kBlockKeys; ++i) {
            if (i > 1) rows += ", ";
            rows.append("(").append(std::to_string(i)).append(", ?)");
        }
        return rows.append(") AS l(n, v)");
    }
    rows = "SELECT a.key * ";
    rows.append(std::to_string(kKeyGroup))
        .append(" + b.key + 1, b.value FROM json_each(json_array(");
    for (std::size_t group = 0; group < kBlockKeys / kKeyGroup; ++group) {
        rows.append(group > 0 ? ", json_array(" : "json_array(");
        for (std::size_t i = 0; i < kKeyGroup; ++i) rows.append(i > 0 ? ", ?" : "?");
        rows += ")";
    }
    return rows.append(")) AS a, json_each(a.value) AS b");
}

std::string with_keys(std::string_view text, Dialect dialect) {
    std::string out(text);
    const std::size_t at = out.find(kKeysMarker);
    if (at != std::string::npos) out.replace(at, kKeysMarker.size(), key_rows(dialect));
    return out;
}

std::vector<Column> position_and(std::span<const Column> columns) {
    std::vector<Column> all{kPositionColumn};
    all.insert(all.end(), columns.begin(), columns.end());
    return all;
}

}  // namespace

BlockQuery::BlockQuery(QueryText query, std::span<const Column> columns, bool first_of_many,
                       int extra_parameters)
    : sql_server_(with_keys(query.sql_server, Dialect::SqlServer)),
      sqlite_(with_keys(query.sqlite, Dialect::Sqlite)),
      all_columns_(position_and(columns)),
      columns_(columns),
      first_of_many_(first_of_many),
      decl_{.query = QueryText{sql_server_, sqlite_},
            .columns = all_columns_,
            .variant = Variant::Diagnostic,
            .parameters = static_cast<int>(kBlockKeys) + extra_parameters,
            .values_bound = true} {}

bool is_block_text(std::string_view text) {
    return text.find(kServerKeys) != std::string_view::npos ||
           text.find(kSqliteKeys) != std::string_view::npos || is_keyed_cursor_text(text);
}

bool is_keyed_cursor_text(std::string_view text) {
    return text.find(kCursorRows) != std::string_view::npos;
}

BlockAnswers::BlockAnswers(const BlockQuery& query, bool all_rows)
    : query_(&query),
      columns_(query.columns()),
      first_of_many_(query.first_of_many()),
      all_rows_(all_rows) {}

BlockAnswers::BlockAnswers(std::span<const Column> columns, bool first_of_many)
    : columns_(columns), first_of_many_(first_of_many), all_rows_(false) {}

void BlockAnswers::begin(std::size_t count) {
    ran_ = false;
    counts_.assign(count, 0);
    cut_.assign(count, false);
    firsts_.assign(count, RowRecord(columns_));
    all_.assign(all_rows_ ? count : 0, {});
}

void BlockAnswers::add(std::size_t index, std::size_t rows, const RowRecord& row,
                       std::size_t first) {
    if (rows == 0) return;
    const bool first_row = counts_[index] == 0;
    counts_[index] += rows;
    if (!first_row && !all_rows_) return;
    RowRecord copy(columns_);
    RowRecord& target = first_row ? firsts_[index] : copy;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const std::size_t bytes = c.integer ? sizeof(std::int32_t) : c.capacity;
        std::memcpy(target.buffer_.data() + target.offsets_[i],
                    row.buffer_.data() + row.offsets_[first + i], bytes);
        target.indicators_[i] = row.indicators_[first + i];
        if (row.was_cut(first + i)) cut_[index] = true;
    }
    if (all_rows_) all_[index].push_back(first_row ? firsts_[index] : copy);
}

namespace {

// Runs a block statement for the first `count` of `keys` (the other places NULL, which
// equals no key) and `extra` after them, handing each row with its key's index to `take`
// (rows of places past the keys are passed over). False when any step failed: the records'
// own lookups answer then, and the block's failure is not reported.
bool run_block(Session& session, const CursorDecl& decl, std::string_view schema,
               std::span<const std::string> keys, std::size_t count, std::span<const Param> extra,
               const std::function<void(std::size_t, const RowRecord&)>& take) {
    std::vector<Param> params;
    params.reserve(kBlockKeys + extra.size());
    for (std::size_t i = 0; i < kBlockKeys; ++i) {
        params.push_back(i < count ? Param::text(keys[i]) : Param::null_text());
    }
    params.insert(params.end(), extra.begin(), extra.end());

    Cursor cursor(session, decl);
    bool ok = cursor.open(schema, params).ok();
    while (ok) {
        const int rc = cursor.fetch().code;
        if (rc == SQL_NO_DATA) break;
        const RowRecord& row = cursor.row();
        const std::int32_t position = row.integer(0);
        ok = rc == 0 && position >= 1 && static_cast<std::size_t>(position) <= kBlockKeys;
        if (!ok) break;
        const auto index = static_cast<std::size_t>(position - 1);
        if (index < count) take(index, row);
    }
    cursor.close();
    return ok;
}

}  // namespace

bool BlockAnswers::run(Session& session, std::string_view schema, std::span<const std::string> keys,
                       std::span<const Param> extra) {
    const std::size_t count = std::min(keys.size(), kBlockKeys);
    begin(count);
    if (count < kBlockMinimum || query_ == nullptr) return false;
    ran_ = run_block(session, query_->decl(), schema, keys, count, extra,
                     [&](std::size_t index, const RowRecord& row) { add(index, 1, row, 1); });
    return ran_;
}

bool BlockAnswers::answers(std::size_t index) const {
    return ran_ && index < counts_.size() && !cut_[index] &&
           (counts_[index] <= 1 || first_of_many_);
}

namespace {

// `text` with every "%<marker>" replaced by `value`.
std::string with_value(std::string_view text, char marker, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == marker) {
            out.append(value);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string with_key(std::string_view text, std::string_view value) {
    return with_value(text, 'v', value);
}

int key_uses(const KeyedText& text) {
    return text.latest.empty() ? 1 : 2;
}

// The rows of the key `key` a read takes: its key and condition (`constant` for "%c"), and
// with a latest row, the latest of them before `before` (a subquery of the key's rows).
std::string rows_of_key(const KeyedText& t, std::string_view key, std::string_view constant) {
    std::string rows = with_key(t.key, key);
    const std::string condition = with_value(t.condition, 'c', constant);
    if (!condition.empty()) rows.append(" AND ").append(condition);
    if (t.latest.empty()) return rows;
    std::string latest = std::string(" AND ").append(t.latest).append(" = (SELECT MAX(");
    latest.append(t.latest).append(") FROM ").append(t.table).append(" WHERE ").append(rows);
    latest.append(" AND ").append(with_value(t.before, 'c', constant)).append(")");
    return rows.append(latest);
}

}  // namespace

std::string keyed_lookup_text(const KeyedText& t, Dialect dialect) {
    const bool first = !t.order.empty();
    std::string sql = "SELECT ";
    if (first && dialect == Dialect::SqlServer) sql += "TOP 1 ";
    if (!t.clock_column.empty()) sql.append(t.clock_column).append(", ");
    sql.append(t.columns).append(" FROM ").append(t.table).append(" WHERE ");
    sql += rows_of_key(t, "?", t.constant);
    if (first) sql.append(" ORDER BY ").append(t.order);
    if (first && dialect == Dialect::Sqlite) sql += " LIMIT 1";
    return sql;
}

namespace {

const KeyedText& text_of(const KeyedRead& read, Dialect dialect) {
    return dialect == Dialect::SqlServer ? read.query().sql_server : read.query().sqlite;
}

std::string named(char letter, std::size_t number) {
    std::string name(1, letter);
    return name.append(std::to_string(number));
}

// The reads' constants once, as c(x1, y1, x2, ...) after the keys (x<i> and y<i> for the
// constant and the clock column of the read numbered i from 1; none for a read without
// them); false when no read has one (no c then).
bool append_constants(std::string& sql, std::span<const KeyedRead* const> reads, Dialect dialect) {
    std::string names, constants;
    const auto add = [&](std::string name, std::string_view value) {
        if (value.empty()) return;
        if (!names.empty()) {
            names += ", ";
            constants += ", ";
        }
        names += name;
        constants.append(value);
    };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const KeyedText& t = text_of(*reads[i], dialect);
        add(named('x', i + 1), t.constant);
        add(named('y', i + 1), t.clock_column);
    }
    if (names.empty()) return false;
    sql.append(", c(").append(names).append(") AS (SELECT ").append(constants).append(")");
    return true;
}

// Where the rows of the read numbered `number` come from. With a latest row, its CTE
// m<number>(n, v, latest) goes into `sql`: the greatest `latest` of each key, grouped once
// for the block (no subquery per joined row); the table is joined with it by key and value,
// not with k again (SQLite copies k's rows for every reference while it prepares the
// statement). `from` is then that CTE, else k; the result is the FROM clause and its
// condition: " FROM from [CROSS JOIN c] JOIN table ON key [AND latest] [WHERE condition]".
std::string read_rows(std::string& sql, const KeyedText& t, std::size_t number, std::string& from) {
    const std::string m = named('m', number);
    const std::string x = std::string("c.").append(named('x', number));
    const bool constants = !t.constant.empty() || !t.clock_column.empty();
    const std::string keys = constants ? "k CROSS JOIN c" : "k";
    const std::string condition = with_value(t.condition, 'c', x);
    from = t.latest.empty() ? std::string("k") : m;
    if (!t.latest.empty()) {
        sql.append(", ").append(m).append("(n, v, latest) AS (SELECT k.n, k.v, MAX(");
        sql.append(t.latest).append(") FROM ").append(keys).append(" JOIN ");
        sql.append(t.table).append(" ON ").append(with_key(t.key, "k.v")).append(" WHERE ");
        if (!condition.empty()) sql.append(condition).append(" AND ");
        sql.append(with_value(t.before, 'c', x)).append(" GROUP BY k.n, k.v)");
    }
    std::string rows = std::string(" FROM ").append(from);
    if (constants) rows += " CROSS JOIN c";
    rows.append(" JOIN ").append(t.table).append(" ON ");
    rows.append(with_key(t.key, std::string(from).append(".v")));
    if (!t.latest.empty())
        rows.append(" AND ").append(t.latest).append(" = ").append(m).append(".latest");
    if (!condition.empty()) rows.append(" WHERE ").append(condition);
    return rows;
}

// On the server, a read with a latest row of several reads in one statement: its rows that
// meet the condition and `before`, read once (the latest of each key then ranked by window
// functions, not grouped and joined back, which reads the table twice): " FROM k [CROSS JOIN
// c] JOIN table ON key WHERE [condition AND] before".
std::string rows_before(const KeyedText& t, std::size_t number) {
    const std::string x = std::string("c.").append(named('x', number));
    const bool constants = !t.constant.empty() || !t.clock_column.empty();
    std::string rows = constants ? " FROM k CROSS JOIN c JOIN " : " FROM k JOIN ";
    rows.append(t.table).append(" ON ").append(with_key(t.key, "k.v")).append(" WHERE ");
    const std::string condition = with_value(t.condition, 'c', x);
    if (!condition.empty()) rows.append(condition).append(" AND ");
    return rows.append(with_value(t.before, 'c', x));
}

// The select list of the read numbered `number` in a block: its clock column from c.
std::string block_columns(const KeyedText& t, std::size_t number) {
    if (t.clock_column.empty()) return std::string(t.columns);
    return std::string("c.").append(named('y', number)).append(", ").append(t.columns);
}

// A block of one read gives the read's rows themselves, each with its key's position, in
// the read's order. Without the rows of other reads beside them, nothing is gained by one
// row per key, which would cost each of them a join with every key.
std::string single_read_text(const KeyedRead& read, Dialect dialect) {
    const KeyedText& t = text_of(read, dialect);
    std::string sql = "WITH k(n, v) AS (%k)";
    const KeyedRead* const reads[] = {&read};
    append_constants(sql, reads, dialect);
    std::string from;
    const std::string rows = read_rows(sql, t, 1, from);
    sql.append(" SELECT ").append(from).append(".n, ").append(block_columns(t, 1)).append(rows);
    if (!t.order.empty()) sql.append(" ORDER BY ").append(from).append(".n, ").append(t.order);
    return sql;
}

}  // namespace

// The constants and the rows of each read after the keys k(n, v) in `sql`, and the select of
// one row per key: `head` (the key's position "k.n", or a cursor's row "b.*"), then for each
// read the number of rows and the first row's columns, from `from` (k, or the cursor's rows
// b, whose n is the key's position).
// Each read's rows (see read_rows) are ri(n, f1, f2, ..., found, ...): the key's position,
// the read's columns and the number of rows of the key. The first row is the first in the
// read's order (ROW_NUMBER), or for a read without an order, whose answer counts only for a
// key of one row, any row: on SQLite the group's own (a bare column of a grouped query is
// one of the group's rows), which costs it no sort of the rows.
std::string keyed_reads_text(std::string sql, std::span<const KeyedRead* const> reads,
                             Dialect dialect, std::string_view head, std::string_view from) {
    const bool server = dialect == Dialect::SqlServer;
    append_constants(sql, reads, dialect);
    std::string select = std::string(" SELECT ").append(head);
    std::string joins = std::string(" FROM ").append(from);
    const std::string position = std::string(from).append(".n");
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const KeyedText& t = text_of(*reads[i], dialect);
        const std::string r = named('r', i + 1);
        // On the server the latest rows of a key are those ranked first by `latest`.
        const bool ranked = server && !t.latest.empty();
        std::string rows_from = "k";
        const std::string rows =
            ranked ? rows_before(t, i + 1) : read_rows(sql, t, i + 1, rows_from);
        const bool grouped = !server && t.order.empty();
        std::string fields;
        select.append(", ").append(r).append(".found");
        for (std::size_t f = 1; f <= reads[i]->columns().size(); ++f) {
            fields.append(", ").append(named('f', f));
            select.append(", ").append(r).append(".").append(named('f', f));
        }
        sql.append(", ").append(r).append("(n").append(fields).append(", found");
        sql.append(grouped ? ") AS (SELECT " : ", place) AS (SELECT ").append(rows_from);
        sql.append(".n, ").append(block_columns(t, i + 1));
        if (grouped) {
            sql += ", COUNT(*)";
        } else if (ranked) {
            sql.append(", COUNT(*) OVER (PARTITION BY k.n, ").append(t.latest).append("), ");
            sql.append("ROW_NUMBER() OVER (PARTITION BY k.n ORDER BY ").append(t.latest);
            sql += " DESC";
            if (!t.order.empty()) sql.append(", ").append(t.order);
            sql += ")";
        } else {
            sql.append(", COUNT(*) OVER (PARTITION BY ").append(rows_from).append(".n), ");
            sql.append("ROW_NUMBER() OVER (PARTITION BY ").append(rows_from).append(".n");
            if (!t.order.empty()) {
                sql.append(" ORDER BY ").append(t.order);
            } else {
                sql += " ORDER BY (SELECT NULL)";
            }
            sql += ")";
        }
        sql.append(rows);
        sql +=
            grouped ? std::string(" GROUP BY ").append(rows_from).append(".n)") : std::string(")");
        joins.append(" LEFT JOIN ").append(r).append(" ON ").append(r).append(".n = ");
        joins.append(position);
        if (!grouped) joins.append(" AND ").append(r).append(".place = 1");
    }
    return sql.append(select).append(joins);
}

// Of several reads: the keys as k(n, v), the constants as c(x1, ...), and each read's rows;
// every key then gives one row: its position, and for each read the number of rows and the
// first row's columns (NULL without a row).
std::string keyed_block_text(std::span<const KeyedRead* const> reads, Dialect dialect) {
    if (reads.size() == 1) return single_read_text(*reads[0], dialect);
    return keyed_reads_text("WITH k(n, v) AS (%k)", reads, dialect, "k.n", "k");
}

// A cursor's rows with the reads of each beside them: the cursor's own text as the rows
// b, numbered in the order it gives them (n), each row's key as the row holds it: the
// column's text cut to what its field holds, NULL as an empty text (what a record's own
// lookup binds; on the server a varchar of the field's width, as the bound text is, which
// the server compares with the table's keys padded).
// On the server the reads are joined as a block's (keys k(n, v) from b), one row per row
// of b, ordered by its number. On SQLite, which would hold every read's rows of the whole
// cursor in memory for that, each read's table is joined with b directly, its latest row
// found by a subquery of the key's rows: the rows stream in b's order (the outer loop, which
// the CROSS JOIN keeps first), a read's number of rows is 1 or 0 (whether its table's row
// joined), and a row of b that several rows of a read join comes as many times (see
// KeyedRows). The reads name tables of their own, with columns of names of their own.
std::string keyed_cursor_text(std::string_view rows, std::string_view key_column,
                              std::size_t key_width, std::span<const KeyedRead* const> reads,
                              Dialect dialect) {
    const bool server = dialect == Dialect::SqlServer;
    const std::string width = std::to_string(key_width);
    std::string sql = "WITH b AS (SELECT d.*, ROW_NUMBER() OVER (";
    sql += server ? "ORDER BY (SELECT NULL)" : "";
    sql.append(") AS n FROM (").append(rows).append(") AS d)");
    if (server) {
        sql.append(", k(n, v) AS (SELECT n, CAST(COALESCE(LEFT(").append(key_column);
        sql.append(", ").append(width).append("), '') AS varchar(").append(width);
        sql += ")) FROM b)";
        return keyed_reads_text(std::move(sql), reads, dialect, "b.*", "b").append(" ORDER BY b.n");
    }
    const std::string key = std::string("COALESCE(CAST(substr(CAST(b.")
                                .append(key_column)
                                .append(" AS BLOB), 1, ")
                                .append(width)
                                .append(") AS TEXT), '')");
    const bool constants = append_constants(sql, reads, dialect);
    std::string select = " SELECT b.*", joins = constants ? " FROM b CROSS JOIN c" : " FROM b";
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const KeyedText& t = text_of(*reads[i], dialect);
        const std::string on = rows_of_key(t, key, std::string("c.").append(named('x', i + 1)));
        select.append(", CASE WHEN ").append(t.table).append(".rowid IS NULL THEN 0 ELSE 1 END");
        select.append(", ").append(block_columns(t, i + 1));
        joins.append(" LEFT JOIN ").append(t.table).append(" ON ").append(on);
    }
    return sql.append(select).append(joins);
}

KeyedRead::KeyedRead(const KeyedQuery& query, std::span<const Column> columns,
                     LookupFailures failures)
    : query_(query),
      lookup_sql_server_(keyed_lookup_text(query.sql_server, Dialect::SqlServer)),
      lookup_sqlite_(keyed_lookup_text(query.sqlite, Dialect::Sqlite)),
      lookup_{QueryText{lookup_sql_server_, lookup_sqlite_}, columns, key_uses(query.sql_server),
              failures} {}

namespace {

// A keyed row: `head` (the block's position, or a cursor's columns and position), then for
// each read its number of rows (of several reads, or always with `counted`) and its columns.
std::vector<Column> keyed_columns(std::vector<Column> all, std::span<const KeyedRead* const> reads,
                                  bool counted, std::vector<std::size_t>& first_columns) {
    for (const KeyedRead* read : reads) {
        first_columns.push_back(all.size());
        if (counted) all.push_back(kPositionColumn);  // the number of rows
        all.insert(all.end(), read->columns().begin(), read->columns().end());
    }
    return all;
}

std::vector<Column> cursor_and_position(std::span<const Column> columns) {
    std::vector<Column> all(columns.begin(), columns.end());
    all.push_back(kPositionColumn);
    return all;
}

}  // namespace

KeyedStatement::KeyedStatement(std::initializer_list<const KeyedRead*> reads, const Text& text,
                               std::vector<Column> head, bool counted, Variant variant,
                               int parameters, bool values_bound)
    : reads_(reads),
      sql_server_(text(reads_, Dialect::SqlServer)),
      sqlite_(text(reads_, Dialect::Sqlite)),
      columns_(keyed_columns(std::move(head), reads_, counted, first_columns_)),
      decl_{.query = QueryText{sql_server_, sqlite_},
            .columns = columns_,
            .variant = variant,
            .parameters = parameters,
            .values_bound = values_bound} {}

KeyedBlock::KeyedBlock(std::initializer_list<const KeyedRead*> reads)
    : KeyedStatement(
          reads,
          [](std::span<const KeyedRead* const> r, Dialect dialect) {
              return with_keys(keyed_block_text(r, dialect), dialect);
          },
          {kPositionColumn}, reads.size() > 1, Variant::Diagnostic, static_cast<int>(kBlockKeys),
          true) {}

KeyedCursor::KeyedCursor(const CursorDecl& rows, std::string_view key_name, std::size_t key_column,
                         std::initializer_list<const KeyedRead*> reads)
    : KeyedStatement(
          reads,
          [&](std::span<const KeyedRead* const> r, Dialect dialect) {
              return keyed_cursor_text(dialect_text(rows.query, dialect), key_name,
                                       rows.columns[key_column].capacity - 1, r, dialect);
          },
          cursor_and_position(rows.columns), true, rows.variant, rows.parameters,
          rows.values_bound) {}

KeyedAnswers::KeyedAnswers(const KeyedStatement& statement, const KeyedBlock* block)
    : block_(block), reads_(statement.reads()), first_columns_(statement.first_columns()) {
    answers_.reserve(reads_.size());
    for (const KeyedRead* read : reads_) {
        answers_.emplace_back(read->columns(), read->first_of_many());
    }
}

KeyedAnswers::KeyedAnswers(const KeyedBlock& block) : KeyedAnswers(block, &block) {}

KeyedAnswers::KeyedAnswers(const KeyedCursor& cursor) : KeyedAnswers(cursor, nullptr) {}

void KeyedAnswers::add_firsts(std::size_t index, const RowRecord& row) {
    for (std::size_t r = 0; r < answers_.size(); ++r) {
        const std::size_t first = first_columns_[r];
        const auto found = static_cast<std::size_t>(std::max(row.integer(first), std::int32_t{0}));
        answers_[r].add(index, found, row, first + 1);
    }
}

KeyedRows::KeyedRows(Session& session, const KeyedCursor& cursor)
    : decl_(cursor),
      cursor_(session, cursor.decl()),
      answers_(cursor),
      current_(cursor.decl().columns),
      ahead_(cursor.decl().columns) {}

DbStatus KeyedRows::open(std::string_view schema, std::span<const Param> params) {
    have_ahead_ = false;
    ended_ = false;
    return cursor_.open(schema, params);
}

bool KeyedRows::fetch_ahead() {
    if (ended_) return false;
    DbStatus fetched = cursor_.fetch();
    if (!fetched.ok()) {
        ended_ = true;
        end_ = std::move(fetched);
        return false;
    }
    ahead_ = cursor_.row();
    have_ahead_ = true;
    return true;
}

DbStatus KeyedRows::next() {
    if (!have_ahead_ && !fetch_ahead()) return end_;
    current_ = ahead_;
    have_ahead_ = false;
    const std::size_t number = decl_.number_column();
    bool repeated = false;
    while (fetch_ahead() && ahead_.integer(number) == current_.integer(number)) {
        repeated = true;
        have_ahead_ = false;
    }
    if (ended_ && end_.code != SQL_NO_DATA) return end_;
    answers_.take(current_);
    if (repeated) answers_.forget();
    return {};
}

void KeyedAnswers::take(const RowRecord& row) {
    for (BlockAnswers& answers : answers_) answers.begin(1);
    add_firsts(0, row);
    for (BlockAnswers& answers : answers_) answers.ran_ = true;
}

bool KeyedAnswers::run(Session& session, std::string_view schema,
                       std::span<const std::string> keys) {
    const std::size_t count = std::min(keys.size(), kBlockKeys);
    for (BlockAnswers& answers : answers_) answers.begin(count);
    if (count < kBlockMinimum || block_ == nullptr) return false;
    const auto take = [&](std::size_t index, const RowRecord& row) {
        if (answers_.size() == 1) {
            answers_[0].add(index, 1, row, 1);  // a row of the read
            return;
        }
        add_firsts(index, row);  // every read's first row
    };
    const bool ok = run_block(session, block_->decl(), schema, keys, count, {}, take);
    for (BlockAnswers& answers : answers_) answers.ran_ = ok;
    return ok;
}

void KeyedAnswers::forget() {
    for (BlockAnswers& answers : answers_) answers.forget();
}

const BlockAnswers* KeyedAnswers::of(const KeyedRead& read) const {
    for (std::size_t r = 0; r < answers_.size(); ++r) {
        if (reads_[r] == &read) return &answers_[r];
    }
    return nullptr;
}

DbStatus read_keyed(Session& session, std::string_view schema, const KeyedRead& read,
                    const BlockAnswers* block, std::size_t index, std::string_view key,
                    const TakeRow& take) {
    if (block != nullptr && block->answers(index)) {
        if (block->rows(index) == 0) return {SQL_NO_DATA, {}};
        take(block->first(index));
        return {};
    }
    const LookupDecl& decl = read.lookup();
    std::vector<Param> params(static_cast<std::size_t>(decl.parameters), Param::text(key));
    RowRecord row(decl.columns);
    LookupOutcome outcome = run_lookup(session, decl, schema, params, row);
    if (outcome.step == LookupOutcome::Row) take(row);
    return lookup_result(decl, std::move(outcome));
}

}  // namespace zeklor
