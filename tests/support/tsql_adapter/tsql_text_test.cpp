// The rewrite of str() calls the T-SQL adapter applies before a text reaches the engine.
#include "support/tsql_adapter/tsql_text.h"

#include <gtest/gtest.h>

namespace zeklor::test {
namespace {

struct RewriteCase {
    const char* sent;
    const char* engine_gets;
};

TEST(TsqlTextTest, EveryStrCallIsWrappedAndNothingElse) {
    const RewriteCase cases[] = {
        {"SELECT str(8, 2, 0)", "SELECT nullif(concat(str(8, 2, 0), ''), '')"},
        // As the plan files send them: two calls in one expression, nested parentheses.
        {"replace(str(floor(Z / 60), 2, 0), ' ', '0') + replace(STR (Z - 1, 2),' ','0')",
         "replace(nullif(concat(str(floor(Z / 60), 2, 0), ''), ''), ' ', '0') + "
         "replace(nullif(concat(STR (Z - 1, 2), ''), ''),' ','0')"},
        // A call inside a call's arguments.
        {"str(str(8) + 1)", "nullif(concat(str(nullif(concat(str(8), ''), '') + 1), ''), '')"},
        // Not calls of str(): other names, quoted texts and names, comments.
        {"SELECT substr(a), dbo.str(b), mystr(c), str_x(d), x AS str",
         "SELECT substr(a), dbo.str(b), mystr(c), str_x(d), x AS str"},
        {"SELECT 'str(1)', 'it''s str(2)', [str(3)], \"str(4)\" -- str(5)\n, 6 /* str(7) */",
         "SELECT 'str(1)', 'it''s str(2)', [str(3)], \"str(4)\" -- str(5)\n, 6 /* str(7) */"},
        // A parenthesis inside a quoted argument does not end the call.
        {"str(len(')'))", "nullif(concat(str(len(')')), ''), '')"},
        // No closing parenthesis: left as it is, for the engine to refuse.
        {"SELECT str(8", "SELECT str(8"},
    };
    for (const RewriteCase& c : cases) {
        EXPECT_EQ(without_str_nul(c.sent), c.engine_gets) << c.sent;
    }
}

}  // namespace
}  // namespace zeklor::test
