// Every query the tool sends, in one list: the cursors, the single-row lookups and the block
// queries, each as its declaration gives it. Nothing runs from this list; it is what the
// checks of every query text go over (markers against parameters, both dialects, every
// text prepared on the database).
#pragma once

#include <span>
#include <string_view>

#include "db/cursor.h"

namespace zeklor {

struct DeclaredQuery {
    std::string_view
        name;  // the declaration's name; a read's lookup and block add " lookup", " block"
    QueryText query;
    int parameters;
    std::string_view reference = {};  // a cursor's reference text (SQL Server), if any
};

std::span<const DeclaredQuery> every_query();

}  // namespace zeklor
