// The balance file on the demo suite database, with the demo workspace's field map and
// bonus data: what the README's demo writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "balance/sald.h"
#include "balance/sald_record.h"
#include "support/demo_suite.h"
#include "support/faulty_odbc.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

TEST(SaldDemoTest, WritesFlexibleFieldsAndTheBonusTextsOfTheBonusSite) {
    test::make_demo_suite(3, 12);
    test::Workspace workspace;
    const std::filesystem::path demo_files = ZEKLOR_DEMO_FILES_DIR;
    std::filesystem::copy_file(demo_files / "SaldoVKT.ini", workspace.workdir() / "SaldoVKT.ini");
    // The bonus file is looked for in transfer/ZUNB two levels above the working directory, so it
    // has to be there before Fill_Sald runs.
    std::filesystem::create_directories(workspace.root() / "transfer" / "ZUNB");
    std::filesystem::copy_file(demo_files / "PraemienZUNB.txt",
                               workspace.root() / "transfer" / "ZUNB" / "PraemienZUNB.txt");

    test::FaultyOdbc odbc;
    // The wait function returns at once, so a wait costs the test no time.
    Context ctx(odbc, [](std::chrono::milliseconds) {});
    ctx.log.set_paths(workspace.log().string(), workspace.old_log().string());
    ASSERT_EQ(ctx.db.dbConnect("", "", test::kDemoDsn).code, 0);
    ctx.state.target_path = workspace.out("sld.imp").string();
    ASSERT_EQ(Fill_Sald(ctx), 0) << test::read_file(workspace.log());
    ctx.db.dbDisconnect();

    std::string log = test::read_file(workspace.log());
    EXPECT_NE(log.find(" Flexible Saldenwerte: YES\r\n"), std::string::npos) << log;
    // A bonus file that cannot be opened is logged as "Praemiensystemdatei", so the missing word
    // shows that it was found.
    EXPECT_EQ(log.find("Praemien"), std::string::npos) << log;

    std::string file = test::read_file(ctx.state.target_path);
    const std::size_t length = kSaldLayout.line_length();
    // The records have one fixed length, so the loop below can cut the file by offsets alone; a
    // remainder would mean a broken record.
    ASSERT_EQ(file.size() % length, 0u);
    std::size_t bonus_texts = 0, records = file.size() / length;
    for (std::size_t at = 0; at < file.size(); at += length) {
        std::string record = file.substr(at, length);
        EXPECT_EQ(record.substr(length - 3), "x\r\n");
        EXPECT_EQ(record.substr(226, 12), "Gleitzeit   ") << record;
        // The bonus text is known by its start. It lies at 406, nine texts of 20 characters behind
        // the label at 226.
        bool bonus = record.substr(406, 3) == "ZG ";
        // The demo's bonus site is tenant 2.
        EXPECT_TRUE(!bonus || record.substr(63, 5) == "00002") << record;
        bonus_texts += bonus ? 1 : 0;
    }
    // An empty file would pass the loop without a single check, so minimum counts are required.
    EXPECT_GT(records, 20u);
    EXPECT_GE(bonus_texts, 5u);
}

}  // namespace
}  // namespace zeklor
