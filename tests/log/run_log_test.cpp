#include "log/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace zeklor {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

class RunLogTest : public ::testing::Test {
  protected:
    RunLogTest() : log(debug, real_file_system()) {
        log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
    }
    fs::path log_path() const { return dir / "zeklor.log"; }
    fs::path old_path() const { return dir / "zeklor.old"; }

    TempDir dir;
    // The log follows this flag after construction: tests set it to true later and the next
    // message goes to the console. It stands before log because members are initialised in the
    // order of declaration.
    bool debug = false;
    RunLog log;
};

TEST_F(RunLogTest, LineHasTimeStampBlankTextAndCrLf) {
    log.LogMessage("Import x fertig.");
    log.LogMessage("zweite Zeile");
    std::string text = read_file(log_path());
    // regex_match has to cover the whole file, so a stray byte before, between or after the two
    // lines fails the test.
    std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Import x fertig\.\r\n)"
                    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d zweite Zeile\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(RunLogTest, TimeStampIsLocalTimeOfTheClock) {
    std::tm moment{};
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 2;
    moment.tm_mday = 5;
    moment.tm_hour = 7;
    moment.tm_min = 4;
    moment.tm_sec = 9;
    // Lets mktime find out whether summer time applies. As mktime reads the fields as local time,
    // the expected stamp is the same in any time zone.
    moment.tm_isdst = -1;
    std::time_t t = std::mktime(&moment);
    log.clock = [t] { return t; };
    log.LogMessage("x");
    EXPECT_EQ(read_file(log_path()), "2024-03-05 07:04:09 x\r\n");
}

// The texts of the log's lines: each line without its time stamp, blank and CR LF.
std::vector<std::string> texts(const std::string& log) {
    // 19 characters of date and time and the blank after them. A line must be at least this long
    // for the length below to come out right.
    constexpr std::size_t kStamp = 20;  // "yyyy-mm-dd hh:mi:ss "
    std::vector<std::string> lines;
    // Text after the last CR LF is not returned, so a line without its end would be missing from
    // the result.
    for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(log.substr(start + kStamp, end - start - kStamp));
    }
    return lines;
}

TEST_F(RunLogTest, MessageOf511CharactersIsLoggedWholeAndLongerOnesCut) {
    std::string text(511, 'a');
    log.LogMessage(text);
    log.LogMessage(std::string(600, 'b'));
    // The two values make 600 characters together, though neither is too long by itself: the limit
    // applies to the finished text.
    log.logf("%s%s", std::string(300, 'c').c_str(), std::string(300, 'c').c_str());
    const std::vector<std::string> expected{text, std::string(511, 'b'), std::string(511, 'c')};
    EXPECT_EQ(texts(read_file(log_path())), expected);
}

// A message line is 19 + 1 + text + 2 bytes.
std::string filler_to(std::size_t size) {
    return std::string(size, '.');
}

TEST_F(RunLogTest, RotatesOnlyWhenTheWriteEndsPastTheLimit) {
    struct Case {
        long end_position;
        bool rotated;
    };
    // The limit itself is still allowed; one byte more rotates.
    for (Case c : {Case{RunLog::kSizeLimit, false}, Case{RunLog::kSizeLimit + 1, true}}) {
        fs::remove(log_path());
        fs::remove(old_path());
        const std::size_t line = 19 + 1 + 10 + 2;
        // The message takes 32 bytes, so a file filled to the wanted end position less 32 ends
        // exactly there after the write.
        write_file(log_path(), filler_to(static_cast<std::size_t>(c.end_position) - line));
        log.LogMessage("0123456789");
        EXPECT_EQ(fs::exists(old_path()), c.rotated) << c.end_position;
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(old_path()), static_cast<std::uintmax_t>(c.end_position));
            // The message that crosses the limit is written first and moves with the file, so it
            // is the last line of the old log.
            EXPECT_TRUE(read_file(old_path()).ends_with(" 0123456789\r\n"));
            // Rotation leaves an empty new log behind at once, before another message arrives.
            EXPECT_EQ(fs::file_size(log_path()), 0u);
        } else {
            EXPECT_EQ(fs::file_size(log_path()), static_cast<std::uintmax_t>(c.end_position));
        }
    }
}

TEST_F(RunLogTest, RotationReplacesAnExistingOldLogAndTheNextMessageStartsTheNewLog) {
    write_file(old_path(), "previous old log");
    // Already at the limit, so any further message crosses it.
    write_file(log_path(), filler_to(static_cast<std::size_t>(RunLog::kSizeLimit)));
    log.LogMessage("crossing");
    log.LogMessage("next");
    EXPECT_TRUE(read_file(old_path()).ends_with(" crossing\r\n"));
    EXPECT_EQ(read_file(old_path()).find("previous old log"), std::string::npos);
    std::string fresh = read_file(log_path());
    EXPECT_TRUE(fresh.ends_with(" next\r\n"));
    // One line of 26 bytes: nothing of the rotated log was carried over.
    EXPECT_EQ(fresh.size(), 19u + 1 + 4 + 2);
}

TEST_F(RunLogTest, DebugModePrintsTheTextAndCreatesNoFile) {
    debug = true;
    ::testing::internal::CaptureStdout();
    log.LogMessage("Import x fertig.");
    // The console gets the bare text with a plain line feed, without time stamp or CR.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Import x fertig.\n");
    EXPECT_FALSE(fs::exists(log_path()));
}

TEST_F(RunLogTest, NoValueCanEndALineButAMessageKeepsItsOwnLineFeed) {
    log.clock = [] { return std::time_t{0}; };
    const std::string forged =
        "4711\r\n1970-01-01 00:00:00 Die Schnittstellendatei vom Dateityp "
        "'IDN' wurde erstellt!";
    log.logf("Importdatei: %s fuellen  Ausweisnummer: %s", "/out", forged.c_str());
    log.LogMessage("Speicherreallokierungsfehler beim Einlesen der Praemiendaten\n");
    std::string text = read_file(log_path());
    const std::string stamp = text.substr(0, 20);
    EXPECT_EQ(text, stamp +
                        "Importdatei: /out fuellen  Ausweisnummer: 4711\\x0D\\x0A1970-01-01 "
                        "00:00:00 Die Schnittstellendatei vom Dateityp 'IDN' wurde erstellt!\r\n" +
                        stamp +
                        "Speicherreallokierungsfehler beim Einlesen der Praemiendaten\n\r\n");
    // The console of debug mode shows the same text.
    debug = true;
    ::testing::internal::CaptureStdout();
    log.logf("Kontrollbereich: %s", "1\r\n0");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Kontrollbereich: 1\\x0D\\x0A0\n");
}

TEST_F(RunLogTest, UnopenableLogDropsTheMessageSilently) {
    // The log's directory does not exist. The message is lost without an exception, and the
    // directory is not created to make room for it.
    log.set_paths((dir / "missing" / "zeklor.log").string(), (dir / "zeklor.old").string());
    log.LogMessage("lost");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace zeklor

namespace zeklor {
namespace {

// A log that cannot be written says so once on standard error, naming its path and the
// system's reason; debug mode, which writes no log, says nothing there.
TEST(RunLogAlarmTest, UnwritableLogIsReportedOnceOnStandardError) {
    struct Case {
        const char* name;
        // Prepares the folder and gives the paths of the log and the old log in it.
        std::function<std::pair<fs::path, fs::path>(const fs::path&)> set_up;
        bool rotates;  // the second message must rotate the log
        std::string what;
    };
    const Case cases[] = {
        {"log folder missing",
         [](const fs::path& d) {
             return std::pair{d / "missing" / "zeklor.log", d / "missing" / "zeklor.old"};
         },
         false, "kann nicht geoeffnet werden"},
        {"log a directory",
         [](const fs::path& d) {
             fs::create_directories(d / "zeklor.log");
             return std::pair{d / "zeklor.log", d / "zeklor.old"};
         },
         false, "kann nicht geoeffnet werden"},
        {"rotation blocked by a folder under the old log's name",
         [](const fs::path& d) {
             fs::create_directories(d / "zeklor.old" / "kept");
             write_file(d / "zeklor.log", std::string(RunLog::kSizeLimit, 'x'));
             return std::pair{d / "zeklor.log", d / "zeklor.old"};
         },
         true, "kann nicht rotiert werden"},
    };
    for (const Case& c : cases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (debug ? ", debug mode" : ""));
            TempDir dir;
            const auto [log_path, old_path] = c.set_up(dir.path());
            RunLog log(debug, real_file_system());
            log.set_paths(log_path.string(), old_path.string());
            std::FILE* alarms = std::fopen((dir.path() / "alarms").string().c_str(), "w+b");
            log.alarm_stream = alarms;
            if (debug) testing::internal::CaptureStdout();
            log.LogMessage("erste Meldung");
            log.LogMessage("zweite Meldung");
            if (debug) testing::internal::GetCapturedStdout();
            std::string text;
            std::rewind(alarms);
            for (int ch; (ch = std::fgetc(alarms)) != EOF;) text.push_back(static_cast<char>(ch));
            std::fclose(alarms);
            if (debug) {
                EXPECT_EQ(text, "");
                continue;
            }
            EXPECT_TRUE(
                text.starts_with("zeklor: Protokoll " + log.shown_log_path() + " " + c.what + ": "))
                << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            if (c.rotates) {
                EXPECT_TRUE(fs::is_directory(old_path / "kept"));
            }
        }
    }
}

// The log's file calls placed exactly, through a file system that fails the one chosen.
class RunLogFaultTest : public ::testing::Test {
  protected:
    RunLogFaultTest() : log(debug, files) {
        log.set_paths((dir / "zeklor.log").string(), (dir / "zeklor.old").string());
        log.clock = [] { return std::time_t{0}; };
        alarms = std::fopen((dir / "alarms").string().c_str(), "w+b");
        log.alarm_stream = alarms;
    }
    ~RunLogFaultTest() override { std::fclose(alarms); }
    // The log's lines without their time stamps.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        const std::string text = read_file(dir / "zeklor.log");
        std::size_t at = 0;
        for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            all.push_back(text.substr(at + 20, end - at - 20));
        }
        EXPECT_EQ(at, text.size()) << "a line without its end: " << text.substr(at);
        return all;
    }
    std::string alarm_text() const {
        std::string text;
        std::rewind(alarms);
        for (int ch; (ch = std::fgetc(alarms)) != EOF;) text.push_back(static_cast<char>(ch));
        return text;
    }

    TempDir dir;
    bool debug = false;
    test::FaultyFileSystem files;
    RunLog log;
    std::FILE* alarms;
};

// A line a full disk cut short is cut off again: the next line stands whole on its own.
// When even the cut cannot be made, the next line begins on a line of its own.
TEST_F(RunLogFaultTest, ShortWriteLeavesNoFragmentToGlueTheNextLineOnto) {
    log.LogMessage("eins");
    files.fail(test::FileOp::Write, 2, test::FaultyFileSystem::kShortWrite);
    log.LogMessage("zwei");
    log.LogMessage("drei");
    EXPECT_EQ(lines(), (std::vector<std::string>{"eins", "drei"}));
    EXPECT_NE(alarm_text().find("kann nicht geschrieben werden: "), std::string::npos);

    files.reset();
    files.fail(test::FileOp::Write, 1, test::FaultyFileSystem::kShortWrite);
    files.fail(test::FileOp::Truncate, 1, EIO);
    log.LogMessage("vier");
    log.LogMessage("fuenf");
    const std::string text = read_file(dir / "zeklor.log");
    const std::string stamp = text.substr(0, 20);
    const std::string fragment = (stamp + "vier\r\n").substr(0, 13);
    EXPECT_TRUE(text.ends_with(" drei\r\n" + fragment + "\r\n" + stamp + "fuenf\r\n")) << text;
}

// A run that finds the log past the limit, but another run renamed it just before this one
// held the rotation's lock, leaves the rotation alone: the old log the other run made stays.
TEST_F(RunLogFaultTest, LogAnotherRunHasJustRotatedIsLeftAlone) {
    write_file(dir / "zeklor.log", std::string(RunLog::kSizeLimit, 'x'));
    bool rotated_by_other = false;
    files.before = [&](test::FileOp op, const fs::path&) {
        if (op != test::FileOp::Lock || rotated_by_other) return;
        rotated_by_other = true;
        fs::rename(dir / "zeklor.log", dir / "zeklor.old");
        write_file(dir / "zeklor.log", "");
    };
    log.LogMessage("eins");
    EXPECT_TRUE(rotated_by_other);
    // This run's line went with the file the other run rotated; nothing was renamed again.
    const std::string old = read_file(dir / "zeklor.old");
    EXPECT_EQ(old.size(), RunLog::kSizeLimit + 26u);
    EXPECT_TRUE(old.ends_with(" eins\r\n"));
    EXPECT_EQ(read_file(dir / "zeklor.log"), "");
    EXPECT_EQ(alarm_text(), "");
    EXPECT_EQ(files.open_files(), 0u);
}

// A rotation that cannot take its lock (another run holds it for long) leaves the log as it
// is; the next line past the limit rotates it.
TEST_F(RunLogFaultTest, RotationWithoutItsLockIsLeftForLater) {
    write_file(dir / "zeklor.log", std::string(RunLog::kSizeLimit, 'x'));
    files.fail(test::FileOp::Lock, 1, EIO);
    log.LogMessage("eins");
    EXPECT_FALSE(fs::exists(dir / "zeklor.old"));
    log.LogMessage("zwei");
    const std::string old = read_file(dir / "zeklor.old");
    EXPECT_EQ(old.size(), RunLog::kSizeLimit + 2 * 26u);
    EXPECT_TRUE(old.ends_with(" zwei\r\n"));
    EXPECT_EQ(read_file(dir / "zeklor.log"), "");
}

}  // namespace
}  // namespace zeklor
