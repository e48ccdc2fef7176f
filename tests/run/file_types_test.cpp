/*
 * Checks the table of file types against the codes, usage lines and update files expected of it,
 * and then runs the exporters behind it. The first test only reads the table and its lookups. The
 * second goes through the default dispatch table on every backend and gives each exporter a target
 * in a folder that does not exist. It expects the failure to be logged with its reason and no
 * statement to be allocated.
 */
#include "run/file_types.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run/dispatch.h"
#include "support/db_test.h"
#include "util/text.h"

namespace zeklor {
namespace {

using test::Op;

TEST(FileTypesTest, EveryTypeInDispatchOrderWithItsUsageLineAndUpdateFile) {
    std::vector<std::string> codes;
    for (const FileType& type : file_types()) {
        codes.emplace_back(type.code);
        EXPECT_NE(type.exporter, nullptr) << type.code;
        EXPECT_NE(type.layout, nullptr) << type.code;
        // The usage line starts with the code, in upper or lower case, and two blanks; for "MND"
        // the first five characters must become "MND  ".
        std::string usage(type.usage.substr(0, 5));
        ascii_upper(usage);
        EXPECT_EQ(usage, std::string(type.code) + "  ") << type.usage;
        EXPECT_TRUE(type.file_name.ends_with(".imp")) << type.file_name;
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"20P", "35P", "41P", "MND", "IDN", "SLD", "KST",
                                               "BKL", "FTG", "MST", "MDT", "FCD"}));
    // Every update file belongs to one type, the one that writes it.
    const std::pair<std::string, std::string> owners[] = {
        {"idstamm_upd.imp", "IDN"},  {"aswbkl_upd.imp", "BKL"},   {"mgsst20p_upd.imp", "20P"},
        {"mgsst35p_upd.imp", "35P"}, {"mgsst41p_upd.imp", "41P"},
    };
    // Must hold before the loop, which uses the index of owners for kUpdateFiles as well.
    ASSERT_EQ(std::size(kUpdateFiles), std::size(owners));
    for (std::size_t i = 0; i < std::size(owners); ++i) {
        EXPECT_EQ(kUpdateFiles[i].name, owners[i].first);
        const FileType* owner = file_type_of_update_file(owners[i].first);
        ASSERT_NE(owner, nullptr) << owners[i].first;
        EXPECT_EQ(owner->code, owners[i].second);
        // Compares addresses: the type must point at this very entry of kUpdateFiles, not at an
        // equal one.
        EXPECT_EQ(owner->update, &kUpdateFiles[i]);
    }
    // The name has the form of an update file, but type MND has none.
    EXPECT_EQ(file_type_of_update_file("mndstamm_upd.imp"), nullptr);
    EXPECT_EQ(interface_layout("BK"), nullptr);  // a code in full, not the start of one
}

class UnopenableTargetTest : public test::DbTest {};

// Every type run control dispatches: a target that cannot be created gives 1 and the type's
// message, before any statement is made.
TEST_P(UnopenableTargetTest, EveryTypeGivesOneBeforeAnyStatement) {
    const DispatchTable table = default_dispatch();
    // Ensures that the loop over the dispatch table leaves no file type out.
    ASSERT_EQ(table.types.size(), file_types().size());
    for (const DispatchEntry& entry : table.types) {
        const std::string code(entry.code);
        SCOPED_TRACE(code);
        ctx.state.target_path = (dir / "no" / "such" / (code + ".imp")).string();
        // Log and call counters start afresh for each type, so neither a message nor a statement
        // of the previous one can count here.
        std::filesystem::remove(dir / "zeklor.log");
        odbc.reset();
        EXPECT_EQ(entry.exporter(ctx), 1);
        // The message of MST ends with a full stop, that of the other types does not.
        const std::string full_stop = code == "MST" ? "." : "";
        // The system's reason follows on the next line (on Windows in the system's words).
        const std::string failed =
            "Oeffnen der Datei " + ctx.state.target_path + " fehlgeschlagen" + full_stop;
#ifdef _WIN32
        const std::string texts = test::without_stamps(log_text());
        EXPECT_NE(texts.find(failed + "\r\nGrund: "), std::string::npos) << log_text();
        EXPECT_EQ(texts.find("Grund: unbekannter Fehler"), std::string::npos) << log_text();
#else
        // The reason is ENOENT because the folder "no" is missing; the last check of the loop
        // makes sure that the exporter did not create it.
        EXPECT_TRUE(logged_followed_by(failed, std::string("Grund: ") + std::strerror(ENOENT)))
            << log_text();
#endif
        EXPECT_EQ(odbc.calls(Op::AllocStmt), 0);
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    }
}

ZEKLOR_ON_EVERY_BACKEND(UnopenableTargetTest);

}  // namespace
}  // namespace zeklor
