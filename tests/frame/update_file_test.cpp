#include "frame/update_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/faulty_file_system.h"
#include "support/faulty_odbc.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

using test::read_file;
using test::write_file;

constexpr std::size_t kWidths[] = {3};
constexpr RecordLayout kLayout{kWidths};

bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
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
        std::string at;
        ASSERT_TRUE(open_update_target(ctx, file, kTexts, at));
        ctx.out.write(kLayout, {value});
        ASSERT_EQ(finish_update_target(ctx, at, kTexts, BodyResult::Written), kWritten);
    }
    std::string log_text() const { return read_file(dir / "zeklor.log"); }
    bool logged(const std::string& text) const {
        return log_text().find(" " + text + "\r\n") != std::string::npos;
    }
    // Every update file holds `text` (an earlier job's).
    void write_all_files(const std::string& text) {
        for (const UpdateFile& file : kUpdateFiles) write_file(path(file), text);
    }

    static inline const FrameTexts kTexts{};
    test::TempDir dir;
    test::FaultyOdbc odbc;
    test::FaultyFileSystem files;
    Context ctx{odbc, [](std::chrono::milliseconds) {}, files};
    const UpdateFile& idstamm = kUpdateFiles[0];
    const UpdateFile& aswbkl = kUpdateFiles[1];
    const UpdateFile& mgsst20p = kUpdateFiles[2];
};

TEST_F(UpdateJobTest, EndedJobPutsTheFilesItWroteUnderTheirNames) {
    EXPECT_EQ(path(idstamm), ctx.state.target_path + "//idstamm_upd.imp");
    write_all_files("of an earlier job\r\n");
    begin_update_job(ctx);
    write(idstamm, "a");
    write(aswbkl, "b");
    write(idstamm, "c");
    // Written under the temporary names, through the files the job keeps open; the earlier
    // job's files stay until the publish.
    EXPECT_EQ(read_file(temporary_path(path(idstamm))), "a  x\r\nc  x\r\n");
    EXPECT_EQ(ctx.job_files.size(), 2u);
    EXPECT_EQ(files.calls(test::FileOp::Create), 2);
    EXPECT_EQ(read_file(path(idstamm)), "of an earlier job\r\n");
    ASSERT_TRUE(publish_update_job(ctx));
    EXPECT_EQ(read_file(path(idstamm)), "a  x\r\nc  x\r\n");
    EXPECT_EQ(read_file(path(aswbkl)), "b  x\r\n");
    EXPECT_EQ(read_file(path(mgsst20p)), "of an earlier job\r\n");  // not written by the job
    for (const UpdateFile& file : kUpdateFiles) EXPECT_FALSE(exists(temporary_path(path(file))));
    EXPECT_FALSE(exists(update_file_path(ctx.state.target_path, kJobPublishNote)));
    EXPECT_EQ(files.open_files(), 0u);
    EXPECT_EQ(log_text().find("fehlgeschlagen"), std::string::npos) << log_text();
}

// A failed attempt leaves nothing of its own and the earlier job's files as they were; the
// next attempt starts from the flags the first one had, so the repeated job's files hold
// exactly what a clean job's hold.
TEST_F(UpdateJobTest, RepeatedAttemptStartsAfresh) {
    write_all_files("of an earlier job\r\n");
    begin_update_job(ctx);
    write(idstamm, "a");
    write(aswbkl, "b");
    discard_update_job(ctx);
    for (const UpdateFile& file : kUpdateFiles) {
        EXPECT_EQ(read_file(path(file)), "of an earlier job\r\n");
        EXPECT_FALSE(exists(temporary_path(path(file))));
    }
    EXPECT_EQ(files.open_files(), 0u);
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

// Whatever fails on the way to the publish (a file's last write, its flush to the disk, its
// close, the note) leaves the earlier job's files all as they were: nothing is renamed
// before every file is whole. A rename that fails takes back the renames before it.
TEST_F(UpdateJobTest, FailedPublishLeavesNoMixOfJobs) {
    struct Case {
        test::FileOp op;
        int nth;  // counted from the publish on
    };
    const Case cases[] = {
        {test::FileOp::Write, 1},  {test::FileOp::Sync, 3},   {test::FileOp::Close, 2},
        {test::FileOp::Create, 1}, {test::FileOp::Rename, 1}, {test::FileOp::Rename, 2},
        {test::FileOp::Rename, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::file_op_name(c.op) + " " + std::to_string(c.nth));
        write_all_files("old\r\n");
        files.reset();
        begin_update_job(ctx);
        write(idstamm, "a");
        write(aswbkl, "b");
        write(mgsst20p, "c");
        files.fail(c.op, files.calls(c.op) + c.nth, EIO);
        EXPECT_FALSE(publish_update_job(ctx));
        EXPECT_TRUE(logged("Grund: " + std::string(std::strerror(EIO)))) << log_text();
        const int renamed = c.op == test::FileOp::Rename ? c.nth - 1 : 0;
        for (std::size_t i = 0; i < std::size(kUpdateFiles); ++i) {
            const std::string at = path(kUpdateFiles[i]);
            if (static_cast<int>(i) < renamed) {
                EXPECT_FALSE(exists(at)) << at;
            } else {
                EXPECT_EQ(read_file(at), "old\r\n") << at;
            }
            EXPECT_FALSE(exists(temporary_path(at)));
        }
        EXPECT_FALSE(exists(update_file_path(ctx.state.target_path, kJobPublishNote)));
        EXPECT_EQ(files.open_files(), 0u);
        ctx.state.job_first_write.reset();
        ctx.state.first_write = FirstWriteFlags{};
    }
}

// A temporary file that another took away and put a link in its place is not published: the
// job fails, and the file the link points to stays as it was.
TEST_F(UpdateJobTest, SwappedTemporaryIsNotPublished) {
    write_file(dir / "precious", "precious\r\n");
    std::error_code error;
    std::filesystem::create_symlink(dir / "precious", dir / "probe", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    begin_update_job(ctx);
    write(idstamm, "a");
    const std::string temporary = temporary_path(path(idstamm));
    std::filesystem::remove(temporary);
    std::filesystem::create_symlink(dir / "precious", temporary);
    write(idstamm, "b");  // written through the file the job keeps open, never by name
    EXPECT_FALSE(publish_update_job(ctx));
    EXPECT_EQ(read_file(dir / "precious"), "precious\r\n");
    EXPECT_FALSE(exists(path(idstamm)));
}

// A publish cut by a kill between its renames: the next run that takes the folder's lock
// finishes it from the note; a note cut short (the kill came while it was written, before
// any rename) is dropped and the update files stand as they were.
TEST_F(UpdateJobTest, CutPublishIsFinishedByTheNextRun) {
    const std::string folder = ctx.state.target_path;
    const std::string note = update_file_path(folder, kJobPublishNote);
    write_all_files("old\r\n");
    // The first two renamed, the other three still under their temporary names.
    write_file(path(kUpdateFiles[0]), "new\r\n");
    write_file(path(kUpdateFiles[1]), "new\r\n");
    std::string text =
        std::string(kUpdateFiles[0].name) + ".4711.tmp\n" + kUpdateFiles[1].name + ".4711.tmp\n";
    for (std::size_t i = 2; i < std::size(kUpdateFiles); ++i) {
        write_file(path(kUpdateFiles[i]) + ".4711.tmp", "new\r\n");
        text += std::string(kUpdateFiles[i].name) + ".4711.tmp\n";
    }
    write_file(note, text + "ende\n");
    EXPECT_TRUE(finish_cut_publish(files, folder));
    for (const UpdateFile& file : kUpdateFiles) EXPECT_EQ(read_file(path(file)), "new\r\n");
    EXPECT_FALSE(exists(note));

    // Cut short: no end mark.
    write_all_files("old\r\n");
    write_file(path(idstamm) + ".4711.tmp", "new\r\n");
    write_file(note, std::string(idstamm.name) + ".4711.tmp\n");
    EXPECT_FALSE(finish_cut_publish(files, folder));
    EXPECT_EQ(read_file(path(idstamm)), "old\r\n");
    EXPECT_FALSE(exists(note));

    // Names that are no temporary file of an update file are never renamed.
    for (const char* planted : {"../outside.4711.tmp", "idstamm_upd.imp.tmp", "other.4711.tmp"}) {
        write_file(note, std::string(planted) + "\nende\n");
        EXPECT_FALSE(finish_cut_publish(files, folder)) << planted;
        EXPECT_FALSE(exists(note));
    }
    EXPECT_EQ(read_file(path(idstamm)), "old\r\n");
}

}  // namespace
}  // namespace zeklor
