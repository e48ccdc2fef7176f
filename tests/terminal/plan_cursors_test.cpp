// The declarations of the terminal plan cursors: each text of both dialects has as many
// parameter markers as the cursor binds, and none takes the current schema (they read the
// system schema only).
#include <gtest/gtest.h>

#include <algorithm>

#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {
namespace {

TEST(PlanCursorsTest, MarkersMatchTheParametersAndNoTextTakesASchema) {
    const std::pair<const char*, const CursorDecl*> cursors[] = {
        {"S20P", &kS20P},
        {"S20P_Sel", &kS20P_Sel},
        {"S20PTagesPlan", &kS20PTagesPlan},
        {"S20PUhrZeit", &kS20PUhrZeit},
        {"S35P", &kS35P},
        {"S35P_Sel", &kS35P_Sel},
        {"S41P", &kS41P},
        {"S41P_Sel", &kS41P_Sel},
    };
    for (auto [name, decl] : cursors) {
        for (std::string_view text : {decl->query.sql_server, decl->query.sqlite}) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '?'), decl->parameters)
                << name << ": " << text;
            EXPECT_EQ(text.find("%s"), std::string_view::npos) << name << ": " << text;
        }
    }
}

TEST(PlanCursorsTest, RecordLengths) {
    EXPECT_EQ(kMgsst20PLayout.width_sum(), 271u);
    EXPECT_EQ(kMgsst35PLayout.width_sum(), 281u);
    EXPECT_EQ(kMgsst41PLayout.width_sum(), 277u);
}

}  // namespace
}  // namespace zeklor
