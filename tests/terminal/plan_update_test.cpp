// The update writers of the three terminal plan files, as the selective run calls them
// once per control area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "support/db_test.h"
#include "support/process.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"
#include "terminal/plan_tables.h"

namespace zeklor {
namespace {

using test::Op;
using test::PlanDays;

// One row per update writer, so that every test runs the same steps on all three and takes from
// here only what differs between them.
struct Writer {
    const char* name;
    ExportResult (*run)(Context&, std::string_view control_area);
    // Index into ctx.state.first_write, where each update file has its own flag.
    const UpdateFile& update;
    const char* file;
    // A printf format with one %s; the texts differ between writers in their final full stop.
    const char* open_failed;  // with the path
    bool progress_always;     // the progress line also without /D
    // The records of control areas 10 and 20 of test::two_control_areas.
    std::function<std::string(const PlanDays&, std::string_view area)> records;
};

// Zone times are stored as minutes of the day and written as HHMM: 480 becomes 0800 and 960
// becomes 1600. Any area other than "10" gets the record of area 20, so callers may pass only
// those two.
std::string records_20p(const PlanDays& days, std::string_view area) {
    std::string line;
    if (area == "10") {
        format_record(kMgsst20PLayout, {"T1", "01", days.weekday(0), "1", "0800", "1600"}, line);
    } else {
        format_record(kMgsst20PLayout, {"T2", "03", days.weekday(0), "2", "1000", "1200"}, line);
    }
    return line;
}

// These records hold no date, so the days go unused. The last field shows the time booking: 1 for
// area 10, and 0 for area 20, where the table has NULL.
std::string records_35p(const PlanDays&, std::string_view area) {
    std::string line;
    if (area == "10") {
        format_record(kMgsst35PLayout, {"T1", "001", "K1", "01", "01", "K1", "10", "1", "1"}, line);
    } else {
        format_record(kMgsst35PLayout, {"T2", "001", "K2", "03", "03", "K2", "20", "2", "0"}, line);
    }
    return line;
}

std::string records_41p(const PlanDays& days, std::string_view area) {
    std::string line;
    if (area == "10") {
        format_record(kMgsst41PLayout,
                      {"T1", "001", "K1", "01", "1", days.weekday(0), "0800", "1600"}, line);
    } else {
        format_record(kMgsst41PLayout,
                      {"T2", "001", "K2", "03", "2", days.weekday(0), "1000", "1200"}, line);
    }
    return line;
}

const Writer kWriters[] = {
    {"20P", Fill_MGSST20P_Upd, kMgsst20PUpdate, "mgsst20p_upd.imp",
     "Oeffnen der Datei %s fehlgeschlagen.", false, records_20p},
    {"35P", Fill_MGSST35P_Upd, kMgsst35PUpdate, "mgsst35p_upd.imp",
     "Oeffnen der Datei %s fehlgeschlagen", true, records_35p},
    {"41P", Fill_MGSST41P_Upd, kMgsst41PUpdate, "mgsst41p_upd.imp",
     "Oeffnen der Datei %s fehlgeschlagen", false, records_41p},
};

class PlanUpdateTest : public test::DbTest {
  protected:
    // The base SetUp comes first because PlanDays needs the open session. The update writers take
    // target_path as a directory and add their own file name to it.
    void SetUp() override {
        DbTest::SetUp();
        days.emplace(ctx.db);
        ctx.state.target_path = dir.path().string();
    }
    // The double slash is how the writers join directory and name; the expected messages contain
    // this path, so it must match character for character.
    std::string path(const Writer& w) const { return dir.path().string() + "//" + w.file; }
    // What the writer composed for the job so far (under the temporary name until the job
    // has ended).
    std::string composed(const Writer& w) const { return test::read_file(temporary_path(path(w))); }
    std::string progress(const Writer& w, std::string_view area) const {
        return "Importdatei: " + path(w) + " fuellen: Kontrollbereich: " + std::string(area);
    }

    // Optional because it can only be built once SetUp has a session.
    std::optional<PlanDays> days;
};

TEST_P(PlanUpdateTest, FirstCallReplacesALeftoverAndLaterCallsAppend) {
    test::two_control_areas(*days).create(*suite);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        test::write_file(path(w), "from an earlier process\r\n");
        EXPECT_EQ(w.run(ctx, "10"), 0) << log_text();
        // The cleared flag is what makes the second call append instead of starting the file
        // again.
        EXPECT_FALSE(ctx.state.first_write[w.update]);
        EXPECT_EQ(w.run(ctx, "20"), 0) << log_text();
        EXPECT_EQ(composed(w), w.records(*days, "10") + w.records(*days, "20"));
        // The earlier process's file stays until the job's files are published.
        EXPECT_EQ(test::read_file(path(w)), "from an earlier process\r\n");
        EXPECT_TRUE(logged("Import " + path(w) + " fertig."));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(left_open(), 0u);
    }
}

TEST_P(PlanUpdateTest, FailedFirstOpeningKeepsTheFlagSoTheNextCallReplacesTheFile) {
    test::two_control_areas(*days).create(*suite);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // The directory does not exist, so opening the file fails whatever the database holds.
        ctx.state.target_path = (dir / "missing").string();
        odbc.reset();
        EXPECT_EQ(w.run(ctx, "10"), 1);
        std::string failed_path = ctx.state.target_path + "//" + w.file;
        char message[400];
        std::snprintf(message, sizeof message, w.open_failed, failed_path.c_str());
        EXPECT_TRUE(logged(message)) << log_text();
        EXPECT_TRUE(ctx.state.first_write[w.update]);
        // No statement was allocated: the file is opened before the query starts, so a failed
        // opening costs no database work.
        EXPECT_EQ(odbc.calls(Op::AllocStmt), 0);

        ctx.state.target_path = dir.path().string();
        test::write_file(path(w), "from an earlier process\r\n");
        EXPECT_EQ(w.run(ctx, "10"), 0);
        // Only area 10's record is there, so the failed call has neither used up the flag nor left
        // anything behind.
        EXPECT_EQ(composed(w), w.records(*days, "10"));
    }
}

TEST_P(PlanUpdateTest, ProgressLineWithoutDebugOnlyForTheReaderAuthorisations) {
    test::two_control_areas(*days).create(*suite);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ctx.state.debug = false;
        // Area 20 here and area 10 below give different progress lines, so neither check can be
        // met by the other run's output.
        ASSERT_EQ(w.run(ctx, "20"), 0);
        EXPECT_EQ(logged(progress(w, "20")), w.progress_always);

        ctx.state.debug = true;  // messages go to the console instead of the log
        testing::internal::CaptureStdout();
        int result = w.run(ctx, "10");
        // The capture ends before the result is asserted; an ASSERT that returned earlier would
        // leave stdout captured for the following tests.
        std::string console = testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0);
        EXPECT_NE(console.find(progress(w, "10") + "\n"), std::string::npos) << console;
    }
}

TEST_P(PlanUpdateTest, RecordsThatCannotReachTheDiskFailTheUpdate) {
    test::two_control_areas(*days).create(*suite);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // Every write meets a full disk.
        ctx.state.first_write[w.update] = true;
        file_system.reset();
        // Limits the failure to paths containing this file's name, so the log can still take the
        // messages checked below.
        file_system.only_paths_with(w.file);
        file_system.fail(test::FileOp::Write, 1, ENOSPC, true);
        // A file failure returns 1, as the failed opening does.
        EXPECT_EQ(w.run(ctx, "10"), 1);
        EXPECT_TRUE(logged_followed_by("Schreiben der Datei " + path(w) + " fehlgeschlagen",
                                       std::string("Grund: ") + std::strerror(ENOSPC)))
            << log_text();
        EXPECT_TRUE(logged("Import " + path(w) + " fehlgeschlagen."));
        EXPECT_FALSE(logged("Import " + path(w) + " fertig."));
        EXPECT_FALSE(ctx.out.is_open());
        EXPECT_EQ(left_open(), 0u);
        // Lifts the failure before the next writer runs.
        file_system.reset();
    }
}

TEST_P(PlanUpdateTest, HostileControlAreaIsABoundValueNeverQueryText) {
    test::two_control_areas(*days).create(*suite);
    for (const char* area : {"10' OR '1'='1", "10; DELETE FROM x --", "10\" --", "%s"}) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + " " + area);
            odbc.reset();
            // Set again for each area, because the previous pass cleared it and the writer would
            // otherwise append.
            ctx.state.first_write[w.update] = true;
            EXPECT_EQ(w.run(ctx, area), 0) << log_text();
            EXPECT_EQ(composed(w), "");  // no control area has that name
            // Without this the loop below would pass on an empty list and prove nothing.
            ASSERT_FALSE(odbc.sent_texts().empty());
            for (const std::string& text : odbc.sent_texts()) {
                EXPECT_EQ(text.find(area), std::string::npos) << text;
            }
            // The area must also turn up unchanged among the bound values, which shows that it
            // reached the query as a parameter and was not simply dropped.
            EXPECT_NE(std::find(odbc.bound_texts().begin(), odbc.bound_texts().end(), area),
                      odbc.bound_texts().end());
            EXPECT_EQ(left_open(), 0u);
        }
    }
    // The tables are as they were: the real area still gives its records.
    for (const Writer& w : kWriters) {
        // The last pass above cleared the flags; setting them makes the file hold this call's
        // record alone.
        ctx.state.first_write[w.update] = true;
        EXPECT_EQ(w.run(ctx, "10"), 0);
        EXPECT_EQ(composed(w), w.records(*days, "10"));
    }
}

TEST_P(PlanUpdateTest, ControlAreasStoredWithTrailingBlanksAreFound) {
    // The tables hold the areas padded to five characters, "10" plus three blanks, while the
    // caller passes the bare "10". The record must come out the same as from unpadded tables.
    test::two_control_areas(*days, true).create(*suite);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.run(ctx, "10"), 0);
        EXPECT_EQ(composed(w), w.records(*days, "10"));
    }
}

// Instantiates the parameterised tests; without it none of the TEST_P bodies above would run.
ZEKLOR_ON_EVERY_BACKEND(PlanUpdateTest);

}  // namespace
}  // namespace zeklor
