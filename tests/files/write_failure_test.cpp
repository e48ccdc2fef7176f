// A file system that refuses writes (here: a file size limit, as a full disk would) must
// fail the export, never report a truncated file as written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/mnd.h"
#include "frame/export_frame.h"
#include "support/db_test.h"

namespace zeklor {
namespace {

using test::DbTest;

// Limits the size of every file this process writes while it lives.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored before the limit drops, because its default action ends the process.
    // Ignored, an oversized write fails with EFBIG instead, the reason the export test looks for
    // in the log.
    explicit FileSizeLimit(rlim_t bytes) {
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit drops; the hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Lifts the limit before giving the signal back, so no write meets the limit with the old
    // handler in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

  private:
    rlimit previous_{};
    void (*previous_signal_)(int);
};

class WriteFailureTest : public DbTest {};

TEST_P(WriteFailureTest, ExportWhoseFileCannotBeWrittenFails) {
    std::vector<test::Row> tenants;
    for (int i = 0; i < 200; ++i) {
        tenants.push_back({"00001", std::to_string(i), "Firma", "0", std::nullopt, "admin", "0",
                           "MANDANT1", "10115"});
    }
    suite->create_tenant_table(tenants);
    ctx.state.target_path = (dir / "mnd.imp").string();
    int result;
    {
        // 200 records of 132 bytes each. The limit holds for the log file too, as long as this
        // scope lasts.
        FileSizeLimit limit(8192);  // the records need 26,400 bytes
        result = Fill_MNDSTAMM(ctx);
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(
        logged_followed_by("Schreiben der Datei " + ctx.state.target_path + " fehlgeschlagen",
                           std::string("Grund: ") + std::strerror(EFBIG)))
        << log_text();
    EXPECT_TRUE(logged("Import " + ctx.state.target_path + " fehlgeschlagen."));
    EXPECT_FALSE(logged("Import " + ctx.state.target_path + " fertig."));
    EXPECT_FALSE(test::file_or_temporary_exists(ctx.state.target_path));  // nothing cut
    EXPECT_FALSE(ctx.out.is_open());
    EXPECT_EQ(odbc.open_statements(), 0u);
}

ZEKLOR_ON_EVERY_BACKEND(WriteFailureTest);

TEST(InterfaceFileWriteTest, CloseReportsALostWrite) {
    test::TempDir dir;
    constexpr std::size_t widths[] = {100};
    InterfaceFile file;
    ASSERT_TRUE(file.open_new((dir / "x.imp").string()));
    bool closed;
    {
        FileSizeLimit limit(1000);
        // A record takes 103 bytes, its field of 100 plus x, CR and LF, so 50 make 5,150 and pass
        // the limit. The loop checks no write: the loss must show in close().
        for (int i = 0; i < 50; ++i) file.write(RecordLayout{widths}, {"v"});
        closed = file.close();
    }
    EXPECT_FALSE(closed);
    EXPECT_FALSE(test::file_or_temporary_exists((dir / "x.imp").string()));
    // The same object again, with the limit gone: the earlier failure must not carry over to the
    // next file.
    ASSERT_TRUE(file.open_new((dir / "y.imp").string()));
    file.write(RecordLayout{widths}, {"v"});
    EXPECT_TRUE(file.close());
}

}  // namespace
}  // namespace zeklor
