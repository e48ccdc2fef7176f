// The built binary in a transfer folder and beside a run log that others share: runs that
// cross the log's limit together, lock files that cannot be taken, inputs that are no files,
// another user who swaps a job's temporary file for a link while it runs, random kills of a
// job, a full disk, and the signals a careful tool keeps (an ignored hang-up, a closed pipe).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "frame/update_file.h"
#include "log/run_log.h"
#include "platform/files.h"
#include "run/run_control.h"
#include "state/deployment.h"
#include "support/demo_suite.h"
#include "support/odbc_interposer/interposed_run.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/workspace.h"

namespace zeklor {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using Files = std::map<std::string, std::string>;

constexpr const char* kKey = "Shared-33";
constexpr const char* kJob = "DEMOJOB0000001";
const std::string kEarlier = "of an earlier job\r\n";

class SharedFolderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::make_demo_suite(2, 6); }

    SharedFolderTest() {
        workspace.write_settings(test::kDemoDsn, "", "", kKey);
        fs::create_directories(out());
    }

    fs::path out() const { return workspace.root() / "out"; }
    std::map<std::string, std::string> environment(
        std::map<std::string, std::string> env = {}) const {
        env[kCredentialKeyVariable] = kKey;
        env[test::kWaitLogVariable] = (workspace.root() / "waits").string();
        return env;
    }
    test::ProcessResult run(const std::vector<std::string>& args,
                            std::map<std::string, std::string> env = {}) const {
        return test::run_interposed(ZEKLOR_BINARY, args, environment(std::move(env)));
    }
    Files files() const {
        Files found;
        for (const auto& entry : fs::directory_iterator(out())) {
            found[entry.path().filename().string()] = read_file(entry.path());
        }
        return found;
    }
    void seed_update_files() const {
        for (const UpdateFile& file : kUpdateFiles) write_file(out() / file.name, kEarlier);
    }
    std::string log_text() const { return read_file(workspace.log()); }

    test::Workspace workspace;
};

bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Every line of a log is whole: a time stamp, a blank, a text, CR LF.
void expect_whole_lines(const std::string& text, const std::string& name) {
    static const std::regex kLine("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\r\\n]*");
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        if (line.find_first_not_of('x') == std::string::npos) continue;  // the filler
        EXPECT_TRUE(std::regex_match(line, kLine)) << name << ": " << line;
    }
    EXPECT_EQ(at, text.size()) << name << " ends inside a line";
}

// Runs that pass the log's limit together rotate it once: the log the first one rotated is
// kept as zeklor.old, and every run's lines are there, whole, in the one or the other.
TEST_F(SharedFolderTest, RunsCrossingTheLogLimitTogetherRotateItOnce) {
    const std::string filler = std::string(RunLog::kSizeLimit - 60 - 2, 'x') + "\r\n";
    constexpr int kRuns = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        write_file(workspace.log(), filler);
        fs::remove(workspace.old_log());
        std::vector<int> pids;
        for (int i = 0; i < kRuns; ++i) {
            pids.push_back(test::start_interposed(ZEKLOR_BINARY, {(out() / "x.imp").string(), "--"},
                                                  environment()));
        }
        for (int pid : pids) EXPECT_EQ(test::wait_program(pid).exit_code, kExitWrongCall);
        const std::string old = read_file(workspace.old_log());
        const std::string log = read_file(workspace.log());
        EXPECT_TRUE(old.starts_with(filler)) << "the log the first run rotated is lost";
        expect_whole_lines(old, "zeklor.old");
        expect_whole_lines(log, "zeklor.log");
        const std::string line = "Error: Dateityp '--' ungueltig !\r\n";
        std::size_t lines = 0;
        for (const std::string* text : {&old, &log}) {
            for (std::size_t at = text->find(line); at != std::string::npos;
                 at = text->find(line, at + 1)) {
                ++lines;
            }
        }
        EXPECT_EQ(lines, static_cast<std::size_t>(kRuns));
    }
}

// A lock file that cannot be taken ends the run before anything is written, naming it.
TEST_F(SharedFolderTest, LockThatCannotBeTakenEndsTheRunAndWritesNothing) {
    const fs::path target = out() / "kst.imp";
    const fs::path lock = out() / "kst.imp.lock";
    const fs::path elsewhere = workspace.root() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"a directory", [&] { fs::create_directory(lock); }, "ist ein Verzeichnis"},
        {"a dangling link", [&] { fs::create_symlink(elsewhere, lock); },
         "ist ein symbolischer Link"},
        {"a link to a file",
         [&] {
             write_file(elsewhere, "kept");
             fs::create_symlink(elsewhere, lock);
         },
         "ist ein symbolischer Link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lock);
        fs::remove(elsewhere);
        fs::remove(workspace.log());
        write_file(target, "earlier\r\n");
        c.plant();
        const test::ProcessResult r = run({target.string(), "KST"});
        EXPECT_EQ(r.exit_code, kExitNotWritten);
        EXPECT_NE(log_text().find("Die Sperre " + lock.string() + " kann nicht genommen werden: " +
                                  c.reason + "; dieser Lauf schreibt nichts."),
                  std::string::npos)
            << log_text();
        EXPECT_NE(r.err.find("Die Sperre " + lock.string()), std::string::npos) << r.err;
        EXPECT_EQ(read_file(target), "earlier\r\n");
        // The target and the planted lock, nothing else.
        EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 2);
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(read_file(elsewhere), "kept");
        }
    }
}

// A settings file that is a named pipe or a link to a device, and a run log that is a named
// pipe, are refused at once; the run ends instead of waiting for ever.
TEST_F(SharedFolderTest, InputsThatAreNoFilesAreRefusedAtOnce) {
    const fs::path settings = workspace.settings();
    const std::string kept = read_file(settings);
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string where;  // "log" or "stderr"
        std::string text;
    };
    const Case cases[] = {
        {"settings file a FIFO",
         [&] {
             fs::remove(settings);
             ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
         },
         "log", "nicht lesbar: ist eine benannte Pipe (FIFO)"},
        {"settings file a link to /dev/zero",
         [&] {
             fs::remove(settings);
             fs::create_symlink("/dev/zero", settings);
         },
         "log", "nicht lesbar: ist keine gewoehnliche Datei"},
        {"run log a FIFO",
         [&] {
             fs::remove(workspace.log());
             ASSERT_EQ(mkfifo(workspace.log().c_str(), 0600), 0);
         },
         "stderr", "kann nicht geoeffnet werden: ist eine benannte Pipe (FIFO), keine Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(workspace.log());
        fs::remove(settings);
        write_file(settings, kept);
        c.plant();
        const auto start = std::chrono::steady_clock::now();
        const int pid = test::start_interposed(ZEKLOR_BINARY, {(out() / "kst.imp").string(), "KST"},
                                               environment());
        int status = 0;
        bool ended = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "the run waits on what is no file";
        if (c.where == "log") {
            EXPECT_NE(log_text().find(c.text), std::string::npos) << log_text();
            EXPECT_EQ(WEXITSTATUS(status), kExitNotWritten);
        } else {
            const test::ProcessResult r =
                run({(out() / "kst.imp").string(), "KST"});  // again, for its standard error
            EXPECT_NE(r.err.find("zeklor: Protokoll "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
            EXPECT_EQ(r.exit_code, kExitWritten);
            EXPECT_EQ(fs::status(workspace.log()).type(), fs::file_type::fifo);
        }
        fs::remove(settings);
        fs::remove(workspace.log());
    }
    write_file(settings, kept);
}

// Another user of a folder open to all swaps the job's temporary files for links to a file
// of the tool's user while the job writes: the job never writes through them and publishes
// none of them; its next attempt leaves a clean job's files.
TEST_F(SharedFolderTest, TemporariesSwappedForLinksByAnotherUserAreNeverWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const test::ProcessResult probe = test::run_program(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"});
    if (probe.exit_code != 0) GTEST_SKIP() << "setpriv cannot switch to nobody here";
    const Files clean = [&] {
        EXPECT_EQ(run({out().string(), kJob}).exit_code, kExitWritten) << log_text();
        Files found = files();
        for (const auto& entry : fs::directory_iterator(out())) fs::remove(entry.path());
        return found;
    }();
    const fs::path precious = workspace.root() / "precious";
    write_file(precious, "precious\r\n");
    fs::permissions(out(), fs::perms::all);  // 0777, no sticky bit: anyone may swap a file
    fs::permissions(workspace.root(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path pause = workspace.root() / "pause";
    const int pid =
        test::start_interposed(ZEKLOR_BINARY, {out().string(), kJob},
                               environment({{test::kKillCursorVariable, "Zeitbuchung_erlaubt"},
                                            {test::kPauseAtFetchVariable, "1"},
                                            {test::kPauseFileVariable, pause.string()}}));
    ASSERT_TRUE(wait_for_file(pause.string() + ".reached"));
    std::size_t swapped = 0;
    for (const auto& entry : fs::directory_iterator(out())) {
        if (entry.path().extension() != ".tmp") continue;
        const test::ProcessResult swap = test::run_program(
            "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/ln",
                                 "-sf", precious.string(), entry.path().string()});
        EXPECT_EQ(swap.exit_code, 0) << swap.err;
        ++swapped;
    }
    write_file(pause.string() + ".go", "");
    const test::ProcessResult r = test::wait_program(pid);
    EXPECT_GT(swapped, 0u);
    EXPECT_EQ(read_file(precious), "precious\r\n");
    EXPECT_EQ(r.exit_code, kExitWritten) << log_text();
    EXPECT_NE(log_text().find("wurde ersetzt"), std::string::npos) << log_text();
    EXPECT_EQ(files(), clean);
}

// Random kills of a job never leave a mix of an earlier job's update files and its own: a
// folder holds the earlier files or the new ones, or a publish note with which the next run
// finishes the new ones. ZEKLOR_KILL_ROUNDS sets the number of kills (a measurement runs
// hundreds).
TEST_F(SharedFolderTest, RandomKillsOfAJobNeverLeaveAMixOfJobs) {
    const char* rounds_text = std::getenv("ZEKLOR_KILL_ROUNDS");
    const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 30;
    seed_update_files();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run({out().string(), kJob}).exit_code, kExitWritten) << log_text();
    const auto duration = std::chrono::steady_clock::now() - started;
    const Files clean = files();
    std::mt19937 random(33);
    std::uniform_int_distribution<long long> at(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int mixes = 0, notes = 0, old_sets = 0, new_sets = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& entry : fs::directory_iterator(out())) fs::remove(entry.path());
        seed_update_files();
        const int pid = test::start_program(ZEKLOR_BINARY, {out().string(), kJob}, environment());
        std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
        kill(pid, SIGKILL);
        test::wait_program(pid);
        if (fs::exists(out() / kJobPublishNote)) {
            ++notes;
            finish_cut_publish(real_file_system(), out().string());  // as the next run does
        }
        int old_files = 0, new_files = 0;
        for (const UpdateFile& file : kUpdateFiles) {
            const std::string bytes = read_file(out() / file.name);
            if (bytes == kEarlier) ++old_files;
            if (bytes == clean.at(file.name)) ++new_files;
        }
        if (old_files == 5) ++old_sets;
        if (new_files == 5) ++new_sets;
        if (old_files != 5 && new_files != 5) ++mixes;
    }
    std::cout << "random kills: " << rounds << " rounds, " << old_sets << " earlier sets, "
              << new_sets << " new sets, " << notes << " cut publishes finished, " << mixes
              << " mixes\n";
    EXPECT_EQ(mixes, 0);
}

// On a full disk the earlier file stays as it was and nothing of the run is left.
TEST_F(SharedFolderTest, FullDiskKeepsTheEarlierFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path small = workspace.root() / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    const fs::path target = small / "mdt.imp";
    write_file(target, "earlier\r\n");
    write_file(small / "filler", std::string(60 * 1024, 'f'));
    const test::ProcessResult r = run({target.string(), "MDT"});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(small)) {
        left.push_back(entry.path().filename().string());
    }
    const std::string earlier = read_file(target);
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(r.exit_code, kExitNotWritten) << log_text();
    EXPECT_EQ(earlier, "earlier\r\n");
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "mdt.imp"}))
        << ::testing::PrintToString(left);
    EXPECT_NE(log_text().find(std::string("Grund: ") + std::strerror(ENOSPC)), std::string::npos)
        << log_text();
}

// An ignored hang-up (nohup) stays ignored: the run goes on and writes its file. A reader of
// the debug output that goes away makes the writes fail, not the run.
TEST_F(SharedFolderTest, IgnoredHangUpAndAClosedPipeDoNotEndTheRun) {
    const fs::path target = out() / "kst.imp";
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &previous);
    const test::ProcessResult hung_up =
        run({target.string(), "KST"}, {{test::kKillCursorVariable, "KstStelle"},
                                       {test::kSignalVariable, std::to_string(SIGHUP)},
                                       {test::kSignalAtFetchVariable, "1"}});
    sigaction(SIGHUP, &previous, nullptr);
    EXPECT_EQ(hung_up.signal, 0);
    EXPECT_EQ(hung_up.exit_code, kExitWritten) << log_text();
    EXPECT_TRUE(fs::exists(target));

    // Debug mode into a pipe whose reader is gone before the first line.
    fs::remove(target);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment()) setenv(name.c_str(), value.c_str(), 1);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execl(ZEKLOR_BINARY, ZEKLOR_BINARY, target.c_str(), "KST", "/D", nullptr);
        _exit(127);
    }
    close(ends[0]);
    close(ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitWritten);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.string() + ".lock"));
    EXPECT_EQ(files().size(), 1u) << ::testing::PrintToString(files());
}

}  // namespace
}  // namespace zeklor
