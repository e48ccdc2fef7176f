// Streaming on the embedded backend. Its driver streams the rows of only one statement at
// a time, and of none with "?" markers: those it reads whole into memory before the first
// fetch. So there the outermost open cursor with markers binds its values into a parameter
// table instead (one statement per open, on the cursor's own handle) and its text reads
// them from there. The values stay bound values; only the markers' places change.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/odbc_api.h"

namespace zeklor {

class Session;
struct Param;

// Binds `params` as the input values of the statement's markers, with their lengths in
// `indicators`; both must live until the statement has been executed. The driver only reads
// input values.
SQLRETURN bind_params(Session& session, SQLHSTMT stmt, std::span<const Param> params,
                      std::span<SQLLEN> indicators);

// True for the texts that create or fill the parameter table.
bool writes_parameter_table(std::string_view text);
// `text` with each marker outside quotes replaced by a read of its value from the table.
std::string read_parameters_from_table(std::string_view text);

// Fills the table with `params` on `stmt` (creating it on the connection's first use) and
// rewrites `statement` to read them from there; the table is then the session's until the
// cursor gives it back. Returns the first failing step's code, or SQL_SUCCESS.
SQLRETURN fill_parameter_table(Session& session, SQLHSTMT stmt, std::span<const Param> params,
                               std::span<SQLLEN> indicators, std::string& statement);

}  // namespace zeklor
