// The holiday cursor as it was first written: each holiday's year as text compared with that
// of the previous year. The file's own text compares the date with the first moment of the
// previous year instead; the tests hold the two to the same rows in the same order.
#pragma once

#include "db/cursor.h"

namespace zeklor::test {

// Its columns are the holiday cursor's.
const CursorDecl& ftg_reference();

}  // namespace zeklor::test
