// The zeklor-cipher tool, run as a child process with files for its standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "settings/cipher.h"
#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this variable. It has to stay outside the namespace to
// name the one in the C library.
extern char** environ;

namespace zeklor {
namespace {

// Also the text that run_cipher searches for in the tool's output.
constexpr const char* kKey = "Kq7#vT2";
constexpr std::string_view kKeyVariable = "ZEKLOR_CREDENTIAL_KEY";

// The status stays -1 when the tool could not be started or did not exit by itself. Real exit
// statuses run from 0 to 255, so the two cannot be confused.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args`, `input` on standard input and the key variable set to `key`
// (removed from the environment when there is none).
ToolRun run_cipher(const std::vector<std::string>& args, std::string_view input,
                   std::optional<std::string> key = kKey) {
    // Files instead of pipes mean that nobody has to drain output while the tool runs. The folder
    // lives until the function returns, so the results are read before that.
    test::TempDir dir;
    const std::string in = (dir / "in").string();
    const std::string out = (dir / "out").string();
    const std::string err = (dir / "err").string();
    test::write_file(in, input);

    std::vector<std::string> argv_text = {ZEKLOR_CIPHER_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The "=" belongs to the comparison, so a variable whose longer name merely begins the
        // same way is kept. The inherited entry is dropped even when a key is given, leaving just
        // one.
        if (!std::string_view(*entry).starts_with(std::string(kKeyVariable) + "=")) {
            env_text.emplace_back(*entry);
        }
    }
    if (key) env_text.push_back(std::string(kKeyVariable) + "=" + *key);
    // The result points into the strings and ends with the null pointer that posix_spawn expects.
    // The vector passed in must not change or go away while the pointers are in use.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions are carried out in the child, so the test's own standard streams stay as they
    // are.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // No search through PATH takes place, so argv[0] has to be a usable path. Errors come back as
    // the return value, which is why strerror gets spawned and not errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return run;
    }
    int wait_status = 0;
    // A tool ended by a signal has no exit status and keeps the -1.
    if (waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    }
    run.out = test::read_file(out);
    run.err = test::read_file(err);
    // Checked here so that each test that starts the tool, including the refusals, also proves
    // that the key is not printed.
    EXPECT_EQ(run.out.find(kKey), std::string::npos) << "key printed";
    EXPECT_EQ(run.err.find(kKey), std::string::npos) << "key printed";
    return run;
}

TEST(CipherToolTest, EncryptsStandardInputAsStored) {
    const struct {
        std::string_view input;
        std::string value;
    } cases[] = {
        {"zeklor\n", "zeklor"},     {"zeklor\r\n", "zeklor"},
        {"zeklor", "zeklor"},       {" two  words \n\n", " two  words \n"},
        {"exactly8\n", "exactly8"}, {"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = run_cipher({}, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, EncryptHex(c.value, kKey) + "\n");
        ASSERT_TRUE(run.out.ends_with('\n'));
        const std::string hex = run.out.substr(0, run.out.size() - 1);
        std::vector<char> plain(hex.size() / 2 + 1);
        EXPECT_EQ(DecryptHex(hex, plain.data(), kKey), 1);
        EXPECT_EQ(std::string(plain.data()), c.value);
    }
    EXPECT_EQ(run_cipher({}, "zeklor\n").out, "FB58E2384E5FED79\n");
}

// Reads upper and lower case digits, with LF, CRLF or no line end. An empty line is an empty value
// and gives an empty line back.
TEST(CipherToolTest, DecryptsStoredValues) {
    const struct {
        std::vector<std::string> args;
        std::string_view input;
        std::string_view out;
    } cases[] = {
        {{"-d"}, "FB58E2384E5FED79\n", "zeklor\n"},
        {{"--decrypt"}, "CC256B9FAC7AED151A7D65DD1FB985E9\r\n", "s3cr3t pass\n"},
        {{"-d"}, "fb58e2384e5fed79", "zeklor\n"},
        {{"-d"}, "\n", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = run_cipher(c.args, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

// The tool is stricter than DecryptHex, which reads other characters as zero and ignores an
// incomplete block: here both end with status 2. A value on the command line is refused as well,
// even a well-formed one.
TEST(CipherToolTest, RefusesWithStatus2) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string_view input;
        std::optional<std::string> key;
    } cases[] = {
        {"key missing", {}, "zeklor\n", std::nullopt},
        {"key empty", {}, "zeklor\n", ""},
        {"key missing, decrypt", {"-d"}, "FB58E2384E5FED79\n", std::nullopt},
        {"value as argument", {"zeklor"}, "", kKey},
        {"unknown option", {"-x"}, "zeklor\n", kKey},
        {"extra argument", {"-d", "FB58E2384E5FED79"}, "", kKey},
        {"not hexadecimal", {"-d"}, "zeklor\n", kKey},
        {"partial block", {"-d"}, "FB58E2384E5FED7\n", kKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = run_cipher(c.args, c.input, c.key);
        EXPECT_EQ(run.status, 2);
        // Nothing may reach standard output on a refusal, so a caller that captures it cannot
        // mistake a message for a value.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

// Runs without the key variable, so the help has to be handled before the key is demanded.
TEST(CipherToolTest, HelpExplainsStandardInputWithoutNeedingAKey) {
    const ToolRun run = run_cipher({"--help"}, "", std::nullopt);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("standard input"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("command line is not"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace zeklor
