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

BlockQuery::BlockQuery(QueryText query, std::span<const Column> columns)
    : sql_server_(with_keys(query.sql_server)),
      sqlite_(with_keys(query.sqlite)),
      all_columns_(position_and(columns)),
      columns_(columns),
      decl_{QueryText{sql_server_, sqlite_}, all_columns_, Variant::Diagnostic,
            static_cast<int>(kBlockKeys)} {}

bool is_block_text(std::string_view text) {
    return text.find("(1, ?), (2, ?)") != std::string_view::npos;
}

BlockAnswers::BlockAnswers(const BlockQuery& query) : query_(query) {}

bool BlockAnswers::run(Session& session, std::string_view schema,
                       std::span<const std::string> keys) {
    ran_ = false;
    const std::size_t count = std::min(keys.size(), kBlockKeys);
    counts_.assign(count, 0);
    cut_.assign(count, false);
    firsts_.assign(count, RowRecord(query_.columns()));
    if (count == 0) return false;
    std::vector<Param> params;
    params.reserve(kBlockKeys);
    // The places of a short block hold NULL, which equals no key.
    for (std::size_t i = 0; i < kBlockKeys; ++i) {
        params.push_back(i < count ? Param::text(keys[i]) : Param::null_text());
    }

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
        if (index >= count || counts_[index]++ > 0) continue;  // past the keys, or not the first
        RowRecord& first = firsts_[index];
        for (std::size_t i = 0; i < query_.columns().size(); ++i) {
            const Column& c = query_.columns()[i];
            const std::size_t bytes = c.integer ? sizeof(std::int32_t) : c.capacity;
            std::memcpy(first.buffer_.data() + first.offsets_[i],
                        row.buffer_.data() + row.offsets_[i + 1], bytes);
            first.indicators_[i] = row.indicators_[i + 1];
            if (row.was_cut(i + 1)) cut_[index] = true;
        }
    }
    cursor.close();
    session.diag = kept;
    session.set_failure(kept_failure);
    ran_ = ok;
    return ok;
}

}  // namespace zeklor
