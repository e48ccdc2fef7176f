#include "db/parameter_table.h"

#include <algorithm>
#include <cstdint>

#include "db/cursor.h"
#include "db/session.h"

namespace zeklor {

namespace {

constexpr std::string_view kCreateParameterTable =
    "CREATE TEMP TABLE IF NOT EXISTS zeklor_params (n INTEGER PRIMARY KEY, v)";
constexpr std::string_view kFillParameterTable =
    "INSERT OR REPLACE INTO temp.zeklor_params (n, v) VALUES ";

// A count of 2 ends in "(1, ?), (2, ?)". The count must be at least 1, as VALUES needs a row.
std::string fill_parameter_table_text(std::size_t count) {
    std::string text(kFillParameterTable);
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) text.append(", ");
        text.append("(").append(std::to_string(i)).append(", ?)");
    }
    return text;
}

}  // namespace

SQLRETURN bind_params(OdbcApi& api, SQLHSTMT stmt, std::span<const Param> params,
                      std::span<SQLLEN> indicators) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc;
        if (p.is_null) {
            indicators[i] = SQL_NULL_DATA;
            rc = api.BindParameter(stmt, number, SQL_C_CHAR, SQL_VARCHAR, 1, nullptr, 0,
                                   &indicators[i]);
        } else if (p.is_integer) {
            indicators[i] = 0;
            rc = api.BindParameter(stmt, number, SQL_C_SLONG, SQL_INTEGER, 0,
                                   const_cast<std::int32_t*>(&p.int_value), 0, &indicators[i]);
        } else {
            indicators[i] = static_cast<SQLLEN>(p.text_value.size());
            // A column size of 0 is refused by some drivers for an empty text.
            SQLULEN size = std::max<SQLULEN>(p.text_value.size(), 1);
            rc = api.BindParameter(stmt, number, SQL_C_CHAR, SQL_VARCHAR, size,
                                   const_cast<char*>(p.text_value.data()), indicators[i],
                                   &indicators[i]);
        }
        if (rc == SQL_ERROR) return rc;
    }
    return SQL_SUCCESS;
}

bool writes_parameter_table(std::string_view text) {
    return text.starts_with(kCreateParameterTable) || text.starts_with(kFillParameterTable);
}

// In "a = ? AND b = '?'" the first marker becomes the lookup of n = 1 and the quoted one stays. A
// doubled quote closes and reopens the literal, so it needs no special case.
std::string read_parameters_from_table(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 48);
    char quote = 0;
    int marker = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            out.append("(SELECT v FROM temp.zeklor_params WHERE n = ")
                .append(std::to_string(++marker))
                .append(")");
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool reads_whole(const CursorDecl& decl, Dialect dialect) {
    return decl.read_whole && dialect == Dialect::Sqlite;
}

bool ParameterTable::takes(const CursorDecl& decl, Dialect dialect, std::size_t values) const {
    return dialect == Dialect::Sqlite && values > 0 && !in_use_ && !decl.values_bound &&
           !decl.prepared;
}

SQLRETURN ParameterTable::fill(OdbcApi& api, SQLHSTMT stmt, std::span<const Param> params,
                               std::span<SQLLEN> indicators, std::string& statement) {
    if (!created_) {
        SQLRETURN rc = api.ExecDirect(stmt, std::string(kCreateParameterTable));
        if (rc == SQL_ERROR) return rc;
        api.FreeStmt(stmt, SQL_CLOSE);
        created_ = true;
    }
    SQLRETURN rc = bind_params(api, stmt, params, indicators);
    if (rc == SQL_ERROR) return rc;
    rc = api.ExecDirect(stmt, fill_parameter_table_text(params.size()));
    if (rc == SQL_ERROR) return rc;
    api.FreeStmt(stmt, SQL_CLOSE);
    api.FreeStmt(stmt, SQL_RESET_PARAMS);
    statement = read_parameters_from_table(statement);
    in_use_ = true;
    return SQL_SUCCESS;
}

}  // namespace zeklor
