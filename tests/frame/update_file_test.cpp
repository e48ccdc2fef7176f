#include "frame/update_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zeklor {
namespace {

constexpr std::size_t kWidths[] = {3};
constexpr RecordLayout kLayout{kWidths};

TEST(UpdateFileTest, FirstSuccessfulOpeningReplacesLaterOnesAppend) {
    test::TempDir dir;
    std::string path = update_file_path(dir.path().string(), "idstamm_upd.imp");
    EXPECT_EQ(path, dir.path().string() + "//idstamm_upd.imp");
    test::write_file(path, "from an earlier run\r\n");
    bool first_write = true;
    InterfaceFile file;
    for (const char* value : {"a", "b", "c"}) {
        ASSERT_TRUE(open_update_file(file, path, first_write));
        EXPECT_FALSE(first_write);
        file.write(kLayout, {value});
        file.close();
    }
    EXPECT_EQ(test::read_file(path), "a  x\r\nb  x\r\nc  x\r\n");
}

TEST(UpdateFileTest, FailedOpeningLeavesTheFlagSet) {
    test::TempDir dir;
    bool first_write = true;
    InterfaceFile file;
    EXPECT_FALSE(open_update_file(file, update_file_path((dir / "missing").string(), "x.imp"),
                                  first_write));
    EXPECT_TRUE(first_write);
}

}  // namespace
}  // namespace zeklor
