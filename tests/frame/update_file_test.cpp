#include "frame/update_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/faulty_odbc.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

using test::read_file;
using test::write_file;

constexpr std::size_t kWidths[] = {3};
constexpr RecordLayout kLayout{kWidths};

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

TEST(UpdateFileTest, FirstSuccessfulOpeningReplacesLaterOnesAppend) {
    test::TempDir dir;
    std::string path = update_file_path(dir.path().string(), "idstamm_upd.imp");
    EXPECT_EQ(path, dir.path().string() + "//idstamm_upd.imp");
    write_file(path, "from an earlier run\r\n");
    write_file(temporary_path(path), "from a killed run\r\n");
    bool first_write = true;
    InterfaceFile file;
    for (const char* value : {"a", "b", "c"}) {
        ASSERT_TRUE(open_update_file(file, path, first_write));
        EXPECT_FALSE(first_write);
        EXPECT_FALSE(exists(path));  // removed by the first opening, as ever
        file.write(kLayout, {value});
        file.close();
    }
    // Composed under the temporary name until the job has ended.
    EXPECT_EQ(read_file(temporary_path(path)), "a  x\r\nb  x\r\nc  x\r\n");
}

TEST(UpdateFileTest, FailedOpeningLeavesTheFlagSet) {
    test::TempDir dir;
    bool first_write = true;
    InterfaceFile file;
    EXPECT_FALSE(
        open_update_file(file, update_file_path((dir / "missing").string(), "x.imp"), first_write));
    EXPECT_TRUE(first_write);
}

// The job's frame: begin, the writers' openings, then publish or discard.
class UpdateJobTest : public ::testing::Test {
  protected:
    UpdateJobTest() {
        ctx.log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        ctx.state.target_path = (dir / "out").string();
        std::filesystem::create_directory(dir / "out");
    }
    std::string path(const UpdateFile& file) const {
        return update_file_path(ctx.state.target_path, file.name);
    }
    // One writer call: a record `value` into `file`.
    void write(const UpdateFile& file, std::string_view value) {
        ASSERT_TRUE(open_update_file(ctx.out, path(file), ctx.state.first_write[file]));
        ctx.out.write(kLayout, {value});
        ASSERT_TRUE(ctx.out.close());
    }
    std::string log_text() const { return read_file(dir / "zeklor.log"); }

    test::TempDir dir;
    test::FaultyOdbc odbc;
    Context ctx{odbc, [](std::chrono::milliseconds) {}};
    const UpdateFile& idstamm = kUpdateFiles[0];
    const UpdateFile& aswbkl = kUpdateFiles[1];
    const UpdateFile& mgsst20p = kUpdateFiles[2];
};

TEST_F(UpdateJobTest, EndedJobPutsTheFilesItWroteUnderTheirNames) {
    write_file(path(mgsst20p), "of an earlier job\r\n");  // not written by this job
    begin_update_job(ctx);
    write(idstamm, "a");
    write(aswbkl, "b");
    write(idstamm, "c");
    EXPECT_FALSE(exists(path(idstamm)));
    EXPECT_FALSE(exists(path(aswbkl)));
    ASSERT_TRUE(publish_update_job(ctx));
    EXPECT_EQ(read_file(path(idstamm)), "a  x\r\nc  x\r\n");
    EXPECT_EQ(read_file(path(aswbkl)), "b  x\r\n");
    EXPECT_EQ(read_file(path(mgsst20p)), "of an earlier job\r\n");
    for (const UpdateFile& file : kUpdateFiles) EXPECT_FALSE(exists(temporary_path(path(file))));
    EXPECT_EQ(log_text(), "");
}

// A failed attempt leaves nothing of its own; the next attempt starts from the flags the first
// one had, so the repeated job's files hold exactly what a clean job's hold.
TEST_F(UpdateJobTest, RepeatedAttemptStartsAfresh) {
    begin_update_job(ctx);
    write(idstamm, "a");
    write(aswbkl, "b");
    discard_update_job(ctx);
    for (const UpdateFile& file : kUpdateFiles) {
        EXPECT_FALSE(exists(path(file)));
        EXPECT_FALSE(exists(temporary_path(path(file))));
    }
    begin_update_job(ctx);
    EXPECT_TRUE(ctx.state.first_write[kIdstammUpdate]);
    EXPECT_TRUE(ctx.state.first_write[kAswBklUpdate]);
    write(idstamm, "a");
    write(aswbkl, "b");
    ASSERT_TRUE(publish_update_job(ctx));
    EXPECT_EQ(read_file(path(idstamm)), "a  x\r\n");
    EXPECT_EQ(read_file(path(aswbkl)), "b  x\r\n");
}

TEST_F(UpdateJobTest, BeginRemovesWhatAKilledJobLeft) {
    for (const UpdateFile& file : kUpdateFiles) write_file(temporary_path(path(file)), "cut");
    begin_update_job(ctx);
    for (const UpdateFile& file : kUpdateFiles) EXPECT_FALSE(exists(temporary_path(path(file))));
    ASSERT_TRUE(publish_update_job(ctx));  // a job without rows
    for (const UpdateFile& file : kUpdateFiles) EXPECT_FALSE(exists(path(file)));
}

// A rename that cannot be done (here a directory with contents took the place of the second
// file) fails the job: logged, and nothing of the job is left under the update files' names.
TEST_F(UpdateJobTest, FailedRenameLeavesNothingOfTheJob) {
    begin_update_job(ctx);
    write(idstamm, "a");
    write(aswbkl, "b");
    write(mgsst20p, "c");
    std::filesystem::create_directory(path(aswbkl));
    write_file(std::filesystem::path(path(aswbkl)) / "inside", "");
    EXPECT_FALSE(publish_update_job(ctx));
    EXPECT_NE(log_text().find(" Schreiben der Datei " + path(aswbkl) + " fehlgeschlagen\r\n"),
              std::string::npos)
        << log_text();
    EXPECT_FALSE(exists(path(idstamm)));
    EXPECT_FALSE(exists(path(mgsst20p)));
    for (const UpdateFile& file : kUpdateFiles) EXPECT_FALSE(exists(temporary_path(path(file))));
}

}  // namespace
}  // namespace zeklor
