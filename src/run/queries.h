// Every query the tool sends, in one list: the cursors, the single-row lookups and the block
// queries, each as its declaration gives it. Nothing runs from this list; it is what the
// checks of every query text go over (markers against parameters, both dialects, every
// text prepared on the database).
#pragma once

#include <span>
#include <string_view>

#include "db/cursor.h"

namespace zeklor {

// What a query is declared as: a cursor, a single-row lookup (a keyed read's included), a
// block query, the block statement of a keyed block (the reads of a block of records), or
// the statement of a keyed cursor (a cursor's rows with their reads).
enum class QueryKind { Cursor, Lookup, Block, KeyedBlock, KeyedCursor };

struct DeclaredQuery {
    std::string_view name;  // the declaration's name (a keyed read's: its lookup's)
    QueryText query;
    int parameters;
    QueryKind kind = QueryKind::Cursor;
};

std::span<const DeclaredQuery> every_query();

}  // namespace zeklor
