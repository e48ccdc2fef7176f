// The record lengths of the terminal plan files.
#include <gtest/gtest.h>

#include <algorithm>

#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {
namespace {

TEST(PlanCursorsTest, RecordLengths) {
    EXPECT_EQ(kMgsst20PLayout.width_sum(), 271u);
    EXPECT_EQ(kMgsst35PLayout.width_sum(), 281u);
    EXPECT_EQ(kMgsst41PLayout.width_sum(), 277u);
}

}  // namespace
}  // namespace zeklor
