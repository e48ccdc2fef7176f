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

struct CursorDecl;
struct Param;
enum class Dialect;

// Binds `params` as the input values of the statement's markers, with their lengths in
// `indicators`; both must live until the statement has been executed. The driver only reads
// input values.
SQLRETURN bind_params(OdbcApi& api, SQLHSTMT stmt, std::span<const Param> params,
                      std::span<SQLLEN> indicators);

// True for the texts that create or fill the parameter table.
bool writes_parameter_table(std::string_view text);
// `text` with each marker outside quotes replaced by a read of its value from the table.
std::string read_parameters_from_table(std::string_view text);

// Whether the cursor `decl` is opened scrollable: a short list that other cursors are opened
// inside (CursorDecl::read_whole), which the embedded backend then reads whole when it is
// opened, leaving the streaming of rows to the cursor nested in it.
bool reads_whole(const CursorDecl& decl, Dialect dialect);

// The parameter table of one connection to the embedded backend: created on its first use,
// used by one open cursor at a time. The session holds it; the cursor engine asks it.
class ParameterTable {
  public:
    // Whether a cursor of `decl` opened now with `values` markers reads them from the table:
    // on the embedded backend, the outermost open cursor with values, unless its values are
    // bound to its own statement (CursorDecl::values_bound, CursorDecl::prepared).
    bool takes(const CursorDecl& decl, Dialect dialect, std::size_t values) const;
    // Fills the table with `params` on `stmt` (creating it on the connection's first use) and
    // rewrites `statement` to read them from there; the table is then the caller's until it
    // gives it back. Returns the first failing step's code, or SQL_SUCCESS.
    SQLRETURN fill(OdbcApi& api, SQLHSTMT stmt, std::span<const Param> params,
                   std::span<SQLLEN> indicators, std::string& statement);
    void give_back() { in_use_ = false; }
    // The connection ended: the table went with it.
    void forget() { created_ = in_use_ = false; }

  private:
    bool created_ = false;
    bool in_use_ = false;
};

}  // namespace zeklor
