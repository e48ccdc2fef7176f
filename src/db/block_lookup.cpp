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

BlockQuery::BlockQuery(QueryText query, std::span<const Column> columns, int extra_parameters)
    : sql_server_(with_keys(query.sql_server)),
      sqlite_(with_keys(query.sqlite)),
      all_columns_(position_and(columns)),
      columns_(columns),
      decl_{QueryText{sql_server_, sqlite_}, all_columns_, Variant::Diagnostic,
            static_cast<int>(kBlockKeys) + extra_parameters, false, true} {}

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
    if (count == 0) return false;
    std::vector<Param> params;
    params.reserve(kBlockKeys + extra.size());
    // The places of a short block hold NULL, which equals no key.
    for (std::size_t i = 0; i < kBlockKeys; ++i) {
        params.push_back(i < count ? Param::text(keys[i]) : Param::null_text());
    }
    params.insert(params.end(), extra.begin(), extra.end());

    const DiagRecord kept = session.diag;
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
    ran_ = ok;
    return ok;
}

}  // namespace zeklor
