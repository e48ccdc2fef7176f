// The built binary as a site runs it: two runs on one target at once (a timer and a manual
// run, two schedulers starting one job), a stop signal on the way (a service stop, Ctrl-C,
// the terminal gone), and targets that are no file. The ODBC interposer holds the first run
// at a chosen fetch, or raises the signal, without any hook in the tool. Whatever a run ends
// with, a run that exits 0 leaves the whole file of a clean run, and nothing cut, mixed or
// left over stands in the output folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "run/run_control.h"
#include "state/deployment.h"
#include "support/demo_suite.h"
#include "support/odbc_interposer/interposed_run.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

using test::read_file;
using Files = std::map<std::string, std::string>;

struct Export {
    const char* name;
    const char* type;  // the file type argument, or a job key
    bool selective;    // the target is the output folder
    // A text of the query of a cursor that is read after the first records are written.
    const char* cursor;
};

void PrintTo(const Export& e, std::ostream* os) {
    *os << e.name;
}

const Export kExports[] = {
    {"ClassFile", "bkl", false, "QVS301BKL"},
    {"BalanceFile", "sld", false, "QVS113AWV"},
    {"SelectiveJob", "DEMOJOB0000001", true, "Zeitbuchung_erlaubt"},
};

constexpr const char* kKey = "Concurrent-25";

class RunsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    RunsTest() { workspace.write_settings(test::kDemoDsn, "", "", kKey); }

    std::filesystem::path out() const { return workspace.root() / "out"; }
    std::string target(const Export& e) const {
        return e.selective ? out().string() : (out() / "export.imp").string();
    }
    Files files() const {
        Files found;
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            found[entry.path().filename().string()] = read_file(entry.path());
        }
        return found;
    }
    void empty_the_output_folder() const {
        for (const auto& entry : std::filesystem::directory_iterator(out())) {
            std::filesystem::remove_all(entry.path());
        }
    }
    std::map<std::string, std::string> environment(std::map<std::string, std::string> env) const {
        env[kCredentialKeyVariable] = kKey;
        env[test::kWaitLogVariable] = wait_log.string();
        return env;
    }
    test::ProcessResult run(const Export& e, std::map<std::string, std::string> env = {}) const {
        return test::run_interposed(ZEKLOR_BINARY, {target(e), e.type}, environment(env));
    }
    // A clean run's files; the folder is emptied again.
    Files clean_files(const Export& e) {
        std::filesystem::remove(workspace.log());
        test::ProcessResult clean = run(e);
        EXPECT_EQ(clean.exit_code, 0) << log_text();
        Files clean_files = files();
        EXPECT_EQ(clean_files.size(), e.selective ? 5u : 1u);
        empty_the_output_folder();
        std::filesystem::remove(workspace.log());
        std::filesystem::remove(wait_log);
        return clean_files;
    }
    std::string log_text() const { return read_file(workspace.log()); }
    bool logged(const std::string& text) const {
        return log_text().find(" " + text + "\r\n") != std::string::npos;
    }

    test::Workspace workspace;
    std::filesystem::path wait_log = workspace.root() / "waits";
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TwoRunsTest : public RunsTest, public ::testing::WithParamInterface<Export> {};

// The second run, started while the first writes, ends at once without touching the first
// run's file; the first run finishes the whole file.
TEST_P(TwoRunsTest, SecondRunOnTheSameTargetEndsWithoutTouchingTheFirst) {
    const Export& e = GetParam();
    const Files clean = clean_files(e);

    const std::filesystem::path pause = workspace.root() / "pause";
    const int first =
        test::start_interposed(ZEKLOR_BINARY, {target(e), e.type},
                               environment({{test::kKillCursorVariable, e.cursor},
                                            {test::kPauseAtFetchVariable, "1"},
                                            {test::kPauseFileVariable, pause.string()}}));
    const bool reached = wait_for_file(pause.string() + ".reached");
    Files while_first_writes, after_second;
    test::ProcessResult second;
    if (reached) {
        while_first_writes = files();
        second = run(e);
        after_second = files();
    }
    test::write_file(pause.string() + ".go", "");
    const test::ProcessResult first_result = test::wait_program(first);
    ASSERT_TRUE(reached) << "the first run never reached its held fetch";

    EXPECT_EQ(second.exit_code, kExitNotWritten);
    const std::string busy =
        e.selective ? "Die Update-Dateien in " + target(e) +
                          " werden gerade von einem anderen Lauf erstellt (Sperre " + target(e) +
                          "//zeklor_upd.lock); dieser Lauf schreibt sie nicht."
                    : "Die Schnittstellendatei " + target(e) +
                          " wird gerade von einem anderen Lauf erstellt (Sperre " + target(e) +
                          ".lock); dieser Lauf schreibt sie nicht.";
    EXPECT_TRUE(logged(busy)) << log_text();
    EXPECT_TRUE(logged("Die Schnittstellendatei vom Dateityp '" + upper(e.type) +
                       "' konnte nicht erstellt werden!"))
        << log_text();
    // The second run left the first one's unfinished files as they were.
    EXPECT_FALSE(while_first_writes.empty());
    EXPECT_EQ(after_second, while_first_writes);

    EXPECT_EQ(first_result.exit_code, kExitWritten) << log_text();
    EXPECT_EQ(files(), clean);  // whole, and neither temporary nor lock file left

    // The lock went with the first run: the next one writes.
    ASSERT_EQ(run(e).exit_code, kExitWritten) << log_text();
    EXPECT_EQ(files(), clean);
}

INSTANTIATE_TEST_SUITE_P(Exports, TwoRunsTest, ::testing::ValuesIn(kExports),
                         [](const auto& c) { return std::string(c.param.name); });

struct Stop {
    const char* name;
    const Export* subject;
    int signal;
    const char* signal_name;
    std::map<std::string, std::string> where;  // the interposer's variables
    bool written;  // the file had taken its name before the stop: the run ends as written
};

void PrintTo(const Stop& s, std::ostream* os) {
    *os << s.name;
}

const std::vector<Stop>& stops() {
    static const std::vector<Stop> cases = {
        // Before the export: during the start-up read of the base version.
        {"StartOfClassFile",
         &kExports[0],
         SIGTERM,
         "SIGTERM",
         {{test::kKillCursorVariable, "QVS110LIZ"}, {test::kSignalAtFetchVariable, "1"}},
         false},
        {"MiddleOfClassFile",
         &kExports[0],
         SIGINT,
         "SIGINT",
         {{test::kKillCursorVariable, "QVS301BKL"}, {test::kSignalAtFetchVariable, "2"}},
         false},
        {"MiddleOfBalanceFile",
         &kExports[1],
         SIGHUP,
         "SIGHUP",
         {{test::kKillCursorVariable, "QVS113AWV"}, {test::kSignalAtFetchVariable, "2"}},
         false},
        {"MiddleOfJob",
         &kExports[2],
         SIGTERM,
         "SIGTERM",
         {{test::kKillCursorVariable, "Zeitbuchung_erlaubt"}, {test::kSignalAtFetchVariable, "1"}},
         false},
        // Between the renames that publish the job's update files: they follow each other with
        // nothing between them, so the job is published whole.
        {"PublishingOfJob",
         &kExports[2],
         SIGTERM,
         "SIGTERM",
         {{test::kSignalAtRenameVariable, "2"}},
         true},
        // The file's rename has begun: the file is whole under its name.
        {"RenameOfClassFile",
         &kExports[0],
         SIGTERM,
         "SIGTERM",
         {{test::kSignalAtRenameVariable, "1"}},
         true},
    };
    return cases;
}

class StopSignalTest : public RunsTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StopSignalTest, StopLeavesNoTemporaryNorCutFileAndIsLogged) {
    const Stop& s = GetParam();
    const Export& e = *s.subject;
    const Files clean = clean_files(e);

    std::map<std::string, std::string> env = s.where;
    env[test::kSignalVariable] = std::to_string(s.signal);
    const test::ProcessResult stopped = run(e, env);
    EXPECT_EQ(stopped.signal, 0) << "ended by the signal itself";
    if (s.written) {
        EXPECT_EQ(stopped.exit_code, kExitWritten) << log_text();
        EXPECT_EQ(files(), clean);
    } else {
        EXPECT_EQ(stopped.exit_code, kExitNotWritten) << log_text();
        EXPECT_TRUE(logged(std::string("Lauf durch ") + s.signal_name +
                           " abgebrochen: die Schnittstellendatei vom Dateityp '" + upper(e.type) +
                           "' wurde nicht erstellt."))
            << log_text();
        EXPECT_EQ(log_text().find("wurde erstellt!"), std::string::npos) << log_text();
        EXPECT_TRUE(files().empty())
            << files().size() << " files left, first " << files().begin()->first;
        EXPECT_TRUE(test::recorded_waits(wait_log).empty()) << "retried after the stop";
    }

    ASSERT_EQ(run(e).exit_code, kExitWritten) << log_text();
    EXPECT_EQ(files(), clean);
}

INSTANTIATE_TEST_SUITE_P(Points, StopSignalTest, ::testing::ValuesIn(stops()),
                         [](const auto& c) { return std::string(c.param.name); });

// What may stand at the target's place, and what the run does with it.
struct OddTarget {
    const char* name;
    // Makes the thing at `path`; false when this host cannot make it.
    bool (*make)(const std::filesystem::path& path, const std::filesystem::path& dir);
    const char* kind;  // what the log calls it; nullptr: the run writes the file
    std::filesystem::file_type stays;
};

bool make_fifo(const std::filesystem::path& path, const std::filesystem::path&) {
    return mkfifo(path.c_str(), 0644) == 0;
}
bool make_device(const std::filesystem::path& path, const std::filesystem::path&) {
    // The null device's numbers; only root may make a device node.
    return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
bool make_empty_directory(const std::filesystem::path& path, const std::filesystem::path&) {
    return std::filesystem::create_directory(path);
}
bool make_full_directory(const std::filesystem::path& path, const std::filesystem::path&) {
    std::filesystem::create_directory(path);
    test::write_file(path / "inside", "kept");
    return true;
}
bool make_socket(const std::filesystem::path& path, const std::filesystem::path&) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) return false;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);  // the socket's name stays in the folder
    return bound;
}
bool make_dangling_link(const std::filesystem::path& path, const std::filesystem::path& dir) {
    std::filesystem::create_symlink(dir / "nowhere.imp", path);
    return true;
}
bool make_link_to_file(const std::filesystem::path& path, const std::filesystem::path& dir) {
    test::write_file(dir / "pointed_to.imp", "kept");
    std::filesystem::create_symlink(dir / "pointed_to.imp", path);
    return true;
}
bool make_link_to_device(const std::filesystem::path& path, const std::filesystem::path&) {
    std::filesystem::create_symlink("/dev/null", path);
    return true;
}

using std::filesystem::file_type;
const OddTarget kOddTargets[] = {
    {"Fifo", make_fifo, "eine benannte Pipe (FIFO)", file_type::fifo},
    {"DeviceNode", make_device, "ein zeichenorientiertes Geraet", file_type::character},
    {"EmptyDirectory", make_empty_directory, "ein Verzeichnis", file_type::directory},
    {"DirectoryWithContents", make_full_directory, "ein Verzeichnis", file_type::directory},
    {"Socket", make_socket, "ein Socket", file_type::socket},
    // A link is replaced by the file; what it pointed to is not touched.
    {"DanglingLink", make_dangling_link, nullptr, file_type::regular},
    {"LinkToFile", make_link_to_file, nullptr, file_type::regular},
    {"LinkToDevice", make_link_to_device, nullptr, file_type::regular},
};

void PrintTo(const OddTarget& t, std::ostream* os) {
    *os << t.name;
}

class OddTargetTest : public RunsTest, public ::testing::WithParamInterface<OddTarget> {};

TEST_P(OddTargetTest, OnlyAFileOrALinkIsReplaced) {
    const OddTarget& t = GetParam();
    const Export& e = kExports[0];
    const Files clean = clean_files(e);
    // Beside the output folder, so that the folder holds only what the run leaves.
    const std::filesystem::path elsewhere = workspace.root() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const std::filesystem::path path = target(e);
    if (!t.make(path, elsewhere)) GTEST_SKIP() << "cannot make a " << t.name << " here";

    const test::ProcessResult result = run(e);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), t.stays);
    if (t.kind != nullptr) {
        EXPECT_EQ(result.exit_code, kExitWrongCall);
        EXPECT_TRUE(
            logged("Error: Ziel " + path.string() + " ist keine Datei, sondern " + t.kind + " !"))
            << log_text();
        EXPECT_EQ(log_text().find("fuellen"), std::string::npos) << "the export began";
        // Nothing beside the target (its contents are not read: a pipe would block).
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out())) {
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << "something beside the target";
        EXPECT_TRUE(test::recorded_waits(wait_log).empty()) << "retried";
    } else {
        EXPECT_EQ(result.exit_code, kExitWritten) << log_text();
        EXPECT_EQ(files(), clean);
    }
    // What a link pointed to stays as it was, or absent.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "nowhere.imp"));
    if (std::filesystem::exists(elsewhere / "pointed_to.imp")) {
        EXPECT_EQ(read_file(elsewhere / "pointed_to.imp"), "kept");
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

INSTANTIATE_TEST_SUITE_P(Targets, OddTargetTest, ::testing::ValuesIn(kOddTargets),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zeklor
