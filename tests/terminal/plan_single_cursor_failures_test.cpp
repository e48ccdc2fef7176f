// The failures of the reader authorisation and time-plan files, whose entry points read one
// cursor each: its open and fetch failing, with each file's own messages.
#include <gtest/gtest.h>

#include <functional>

#include "support/db_test.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"
#include "terminal/plan_tables.h"

namespace zeklor {
namespace {

using test::Op;

struct EntryPoint {
    const char* name;
    std::function<int(Context&)> run;
    const char* file;  // the update file, or nullptr for the whole file
    const char* open_error;
    const char* fetch_error;
    std::size_t line_length;
};

const EntryPoint kEntryPoints[] = {
    {"35P", Fill_MGSST35P, nullptr, "SQLOpenS35P", "SQLFetchS35P", kMgsst35PLayout.line_length()},
    {"35P update", [](Context& c) { return Fill_MGSST35P_Upd(c, "10"); }, "mgsst35p_upd.imp",
     "SQLOpenS35P_Sel", "SQLFetchS35P_Sel", kMgsst35PLayout.line_length()},
    {"41P", Fill_MGSST41P, nullptr, "SQLOpenS41P", "SQLFetchS41P", kMgsst41PLayout.line_length()},
    {"41P update", [](Context& c) { return Fill_MGSST41P_Upd(c, "10"); }, "mgsst41p_upd.imp",
     "SQLOpenS41P_Sel", "SQLFetchS41P_Sel", kMgsst41PLayout.line_length()},
};

class PlanSingleCursorFailuresTest : public test::DbTest {};

TEST_P(PlanSingleCursorFailuresTest, OpenAndFetchFailuresGiveTheirMessagesAndCloseEverything) {
    struct Case {
        Op op;
        int nth;
        bool fetch;  // the fetch message and the closing message, else the open message alone
        std::size_t records;  // kEvery: every record of the file
    };
    // The whole files have two records, the updates of control area 10 one; they come in
    // one fetch call, the second call ends them.
    constexpr std::size_t kEvery = 99;
    const Case cases[] = {
        {Op::AllocStmt, 1, false, 0},  {Op::BindParameter, 1, false, 0},
        {Op::ExecDirect, 1, false, 0}, {Op::Fetch, 1, true, 0},
        {Op::FetchRow, 1, true, 0},    {Op::FetchRow, 2, true, 1},
        {Op::Fetch, 2, true, kEvery},
    };
    test::two_control_areas(test::PlanDays(ctx.db)).create(*suite);
    for (const EntryPoint& entry : kEntryPoints) {
        std::string path =
            entry.file ? dir.path().string() + "//" + entry.file : (dir / "plan.imp").string();
        ctx.state.target_path = entry.file ? dir.path().string() : path;
        for (const Case& c : cases) {
            // The whole-system queries bind no parameter.
            if (c.op == Op::BindParameter && entry.file == nullptr) continue;
            // An update has no second row.
            if (c.op == Op::FetchRow && c.nth == 2 && entry.file != nullptr) continue;
            SCOPED_TRACE(std::string(entry.name) + ", op " +
                         std::to_string(static_cast<int>(c.op)) + " call " + std::to_string(c.nth));
            ctx.state.first_write = FirstWriteFlags{};
            std::filesystem::remove(dir / "zeklor.log");
            odbc.reset();
            odbc.fail(c.op, c.nth);
            EXPECT_EQ(entry.run(ctx), 2);
            std::string message = std::string("Fehler in Fkt. ") +
                                  (c.fetch ? entry.fetch_error : entry.open_error) + "(). RC: -1";
            EXPECT_TRUE(logged(message)) << log_text();
            EXPECT_EQ(logged("Import " + path + " fehlgeschlagen."), c.fetch);
            EXPECT_FALSE(logged("Import " + path + " fertig."));
            // Nothing under the file's name. A whole file leaves no temporary file either; an
            // update leaves what it composed for the job, which the job's end throws away.
            EXPECT_FALSE(std::filesystem::exists(path));
            const std::size_t records = c.records != kEvery ? c.records : entry.file ? 1 : 2;
            if (entry.file != nullptr) {
                EXPECT_EQ(test::read_file(temporary_path(path)).size(),
                          records * entry.line_length);
            } else {
                EXPECT_FALSE(std::filesystem::exists(temporary_path(path)));
            }
            EXPECT_FALSE(ctx.out.is_open());
            EXPECT_EQ(odbc.open_statements(), 0u);
        }
    }
}

ZEKLOR_ON_EVERY_BACKEND(PlanSingleCursorFailuresTest);

}  // namespace
}  // namespace zeklor
