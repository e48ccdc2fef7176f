#include "db/block_lookup.h"

#include <algorithm>
#include <cstring>

namespace zeklor {

namespace {

constexpr std::string_view kKeysMarker = "%k";
constexpr Column kPositionColumn{sizeof(std::int32_t), false, true};

// "(1, ?), (2, ?), ..." for every key of a block.
std::string key_list() {
    std::string list;
    for (std::size_t i = 1; i <= kBlockKeys; ++i) {
        if (i > 1) list += ", ";
        list += '(';
        list += std::to_string(i);
        list += ", ?)";
    }
    return list;
}

std::string with_keys(std::string_view text) {
    std::string out(text);
    const std::size_t at = out.find(kKeysMarker);
    if (at != std::string::npos) out.replace(at, kKeysMarker.size(), key_list());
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
    : sql_server_(with_keys(query.sql_server)),
      sqlite_(with_keys(query.sqlite)),
      all_columns_(position_and(columns)),
      columns_(columns),
      first_of_many_(first_of_many),
      decl_{QueryText{sql_server_, sqlite_},
            all_columns_,
            Variant::Diagnostic,
            static_cast<int>(kBlockKeys) + extra_parameters,
            false,
            {},
            true} {}

bool is_block_text(std::string_view text) {
    return text.find("(1, ?), (2, ?)") != std::string_view::npos;
}

BlockAnswers::BlockAnswers(const BlockQuery& query, bool all_rows)
    : query_(query), all_rows_(all_rows) {}

bool BlockAnswers::run(Session& session, std::string_view schema, std::span<const std::string> keys,
                       std::span<const Param> extra) {
    ran_ = false;
    const std::size_t count = std::min(keys.size(), kBlockKeys);
    counts_.assign(count, 0);
    cut_.assign(count, false);
    firsts_.assign(count, RowRecord(query_.columns()));
    all_.assign(all_rows_ ? count : 0, {});
    if (count < kBlockMinimum) return false;
    std::vector<Param> params;
    params.reserve(kBlockKeys + extra.size());
    // The places of a short block hold NULL, which equals no key.
    for (std::size_t i = 0; i < kBlockKeys; ++i) {
        params.push_back(i < count ? Param::text(keys[i]) : Param::null_text());
    }
    params.insert(params.end(), extra.begin(), extra.end());

    const DiagRecord kept = session.diag;
    const std::vector<DiagnosticEntry> kept_failure = session.failure();
    Cursor cursor(session, query_.decl());
    bool ok = cursor.open(schema, params) == 0;
    while (ok) {
        const int rc = cursor.fetch();
        if (rc == SQL_NO_DATA) break;
        const RowRecord& row = cursor.row();
        const std::int32_t position = row.integer(0);
        ok = rc == 0 && position >= 1 && static_cast<std::size_t>(position) <= kBlockKeys;
        if (!ok) break;
        const auto index = static_cast<std::size_t>(position - 1);
        if (index >= count) continue;  // past the keys
        const bool first_row = counts_[index]++ == 0;
        if (!first_row && !all_rows_) continue;
        RowRecord copy(query_.columns());
        RowRecord& target = first_row ? firsts_[index] : copy;
        for (std::size_t i = 0; i < query_.columns().size(); ++i) {
            const Column& c = query_.columns()[i];
            const std::size_t bytes = c.integer ? sizeof(std::int32_t) : c.capacity;
            std::memcpy(target.buffer_.data() + target.offsets_[i],
                        row.buffer_.data() + row.offsets_[i + 1], bytes);
            target.indicators_[i] = row.indicators_[i + 1];
            if (row.was_cut(i + 1)) cut_[index] = true;
        }
        if (all_rows_) all_[index].push_back(first_row ? firsts_[index] : copy);
    }
    cursor.close();
    session.diag = kept;
    session.set_failure(kept_failure);
    ran_ = ok;
    return ok;
}

bool BlockAnswers::answers(std::size_t index) const {
    return ran_ && index < counts_.size() && !cut_[index] &&
           (counts_[index] <= 1 || query_.first_of_many());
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

}  // namespace

std::string keyed_lookup_text(const KeyedText& t, Dialect dialect) {
    const bool first = !t.order.empty();
    const std::string condition = with_value(t.condition, 'c', t.constant);
    std::string sql = "SELECT ";
    if (first && dialect == Dialect::SqlServer) sql += "TOP 1 ";
    sql.append(t.columns).append(" FROM ").append(t.table).append(" WHERE ");
    sql += with_key(t.key, "?");
    if (!condition.empty()) sql.append(" AND ").append(condition);
    if (!t.latest.empty()) {
        sql.append(" AND ").append(t.latest).append(" = (SELECT MAX(").append(t.latest);
        sql.append(") FROM ").append(t.table).append(" WHERE ").append(with_key(t.key, "?"));
        if (!condition.empty()) sql.append(" AND ").append(condition);
        sql.append(" AND ").append(with_value(t.before, 'c', t.constant)).append(")");
    }
    if (first) sql.append(" ORDER BY ").append(t.order);
    if (first && dialect == Dialect::Sqlite) sql += " LIMIT 1";
    return sql;
}

// The keys as k(n, v), the constant once as c(x); with a latest row, the greatest `latest`
// of each key as m(v, latest), grouped once for the block (no subquery per joined row) and
// joined back by key and value.
std::string keyed_block_text(const KeyedText& t, Dialect dialect) {
    std::string sql = dialect == Dialect::SqlServer
                          ? "WITH k(n, v) AS (SELECT n, v FROM (VALUES %k) AS l(n, v))"
                          : "WITH k(n, v) AS (VALUES %k)";
    const bool constant = !t.constant.empty();
    if (constant) sql.append(", c(x) AS (SELECT ").append(t.constant).append(")");
    const std::string keys = constant ? "k CROSS JOIN c" : "k";
    const std::string key = with_key(t.key, "k.v");
    const std::string condition = with_value(t.condition, 'c', "c.x");
    if (!t.latest.empty()) {
        sql.append(", m(v, latest) AS (SELECT k.v, MAX(").append(t.latest).append(") FROM ");
        sql.append(keys).append(" JOIN ").append(t.table).append(" ON ").append(key);
        sql.append(" WHERE ");
        if (!condition.empty()) sql.append(condition).append(" AND ");
        sql.append(with_value(t.before, 'c', "c.x")).append(" GROUP BY k.v)");
    }
    sql.append(" SELECT k.n, ").append(t.columns).append(" FROM ").append(keys);
    sql.append(" JOIN ").append(t.table).append(" ON ").append(key);
    if (!t.latest.empty()) {
        sql.append(" JOIN m ON m.v = k.v AND ").append(t.latest).append(" = m.latest");
    }
    if (!condition.empty()) sql.append(" WHERE ").append(condition);
    if (!t.order.empty()) sql.append(" ORDER BY k.n, ").append(t.order);
    return sql;
}

KeyedRead::KeyedRead(const KeyedQuery& query, std::span<const Column> columns,
                     LookupFailures failures)
    : lookup_sql_server_(keyed_lookup_text(query.sql_server, Dialect::SqlServer)),
      lookup_sqlite_(keyed_lookup_text(query.sqlite, Dialect::Sqlite)),
      block_sql_server_(keyed_block_text(query.sql_server, Dialect::SqlServer)),
      block_sqlite_(keyed_block_text(query.sqlite, Dialect::Sqlite)),
      lookup_{QueryText{lookup_sql_server_, lookup_sqlite_}, columns, key_uses(query.sql_server),
              failures},
      block_(QueryText{block_sql_server_, block_sqlite_}, columns,
             !query.sql_server.order.empty()) {}

int read_keyed(Session& session, std::string_view schema, const KeyedRead& read,
               const BlockAnswers* block, std::size_t index, std::string_view key,
               const TakeRow& take) {
    if (block != nullptr && block->answers(index)) {
        if (block->rows(index) == 0) return SQL_NO_DATA;
        take(block->first(index));
        return 0;
    }
    const LookupDecl& decl = read.lookup();
    std::vector<Param> params(static_cast<std::size_t>(decl.parameters), Param::text(key));
    RowRecord row(decl.columns);
    const LookupOutcome outcome = run_lookup(session, decl, schema, params, row);
    if (outcome.step == LookupOutcome::Row) take(row);
    return lookup_result(session, decl, outcome);
}

}  // namespace zeklor
