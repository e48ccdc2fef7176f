// zeklor-cipher: turns one credential into the form the settings file stores, or back.
//
// The value comes only from standard input and the key only from the environment, so
// neither shows up in process lists or shell history.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "run/run_control.h"
#include "settings/cipher.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kOutputError = 1;

constexpr std::string_view kUsage =
    "Usage: zeklor-cipher [-d | --decrypt]\n"
    "       zeklor-cipher -h | --help\n"
    "       zeklor-cipher --version\n"
    "\n"
    "Encrypts the value read from standard input under the key in the environment\n"
    "variable ZEKLOR_CREDENTIAL_KEY and prints it as the settings file stores it\n"
    "(upper-case hexadecimal). With -d or --decrypt, reads such hexadecimal text and\n"
    "prints the plain value.\n"
    "\n"
    "One trailing line end (LF or CR LF) of the input is removed; everything else,\n"
    "blanks included, belongs to the value. A value on the command line is not\n"
    "accepted: it would be visible in process lists.\n"
    "\n"
    "Exit status: 0 done, 2 bad usage, missing key or input that is not a stored\n"
    "value, 1 output could not be written.\n";

// Collects the input by byte count, so a zero byte does not cut the value short.
std::string read_input() {
    std::string text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
        text.append(chunk, got);
    }
    // The line feed has to go first, as it hides the carriage return before it: "abc" CR LF
    // becomes "abc". Each test removes one character at most, so of two trailing line feeds one
    // stays in the value.
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    return text;
}

// Whole blocks of upper- or lower-case hexadecimal: what EncryptHex can have written.
bool is_stored_form(std::string_view text) {
    // 16 digits stand for 8 bytes. An empty text passes, since 0 is a multiple of 16.
    if (text.size() % 16 != 0) return false;
    for (char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit) return false;
    }
    return true;
}

// Returns the exit status so that main can report and leave in one statement. The precision in the
// format bounds the output, because a string_view need not end in a zero byte.
int fail(std::string_view message) {
    std::fprintf(stderr, "zeklor-cipher: %.*s\n", static_cast<int>(message.size()), message.data());
    return kUsageError;
}

// Adds the line feed itself. The flush belongs to the test: buffered output may fail only when it
// is really written, for example on a full disk, and the status would otherwise be 0.
int print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    return written ? 0 : kOutputError;
}

}  // namespace

int main(int argc, char** argv) {
    zeklor::use_binary_standard_streams();
    bool decrypt = false;
    if (argc > 2) return fail("too many arguments; see --help");
    if (argc == 2) {
        const std::string_view option = argv[1];
        if (option == "--help" || option == "-h") {
            // The usage text ends in a line feed and print adds one, so the last character is cut.
            return print(kUsage.substr(0, kUsage.size() - 1));
        }
        if (option == "--version") {
            const std::string version = zeklor::version_text("zeklor-cipher");
            // The last character is cut whatever it is, so version_text has to end in a line feed.
            return print(std::string_view(version).substr(0, version.size() - 1));
        }
        if (option != "-d" && option != "--decrypt") {
            return fail("unknown argument (the value is read from standard input); see --help");
        }
        decrypt = true;
    }

    // Tested before standard input is read, so a call without a key ends at once instead of
    // waiting for a value.
    const char* key = std::getenv("ZEKLOR_CREDENTIAL_KEY");
    if (key == nullptr || *key == '\0') return fail("ZEKLOR_CREDENTIAL_KEY is not set or empty");

    // Messages never echo the input: it may be a credential.
    const std::string input = read_input();
    if (!decrypt) return print(zeklor::EncryptHex(input, key));
    // Must come before decrypt_value, which thus gets nothing but hexadecimal digits in whole
    // blocks.
    if (!is_stored_form(input)) return fail("input is not hexadecimal in blocks of 16 digits");
    return print(zeklor::decrypt_value(input, key));
}
