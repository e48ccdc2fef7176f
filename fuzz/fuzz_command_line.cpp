// Run control on arbitrary arguments (the input split at NUL bytes), with no database and
// exporters that only record what they were given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "support/faulty_odbc.h"

// Feeds one fuzzer input to run control as an argument list and traps when a rule of the run
// breaks: the selective exporter must get a 14-character key, and the exit code must be one of
// three. The stub exporters write nothing and the console output is discarded, so the traps and
// crashes are the findings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    // The fifth NUL opens a sixth argument and ends the loop, so that one stays empty; "a", NUL,
    // "b" gives two arguments, and empty input a single empty one.
    for (std::size_t i = 0; i < size && args.size() < 6; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    zeklor::test::FaultyOdbc odbc;
    odbc.offline = true;
    // The callback ignores its duration and returns at once, so waits made through it don't slow
    // the fuzzing.
    zeklor::Context ctx(odbc, [](std::chrono::milliseconds) {});
    zeklor::DispatchTable table;
    for (const char* code : {"20P", "MND", "FCD"}) {
        table.types.push_back({code, [](zeklor::Context& c) {
                                   // The text's length picks the result, so inputs can reach both
                                   // outcomes: 14 characters still count as written, 15 as not
                                   // opened.
                                   return c.state.type_text.size() <= 14 ? zeklor::kWritten
                                                                         : zeklor::kNotOpened;
                               }});
    }
    table.selective = [](zeklor::Context&, std::string_view key) {
        if (key.size() != 14) __builtin_trap();
        return zeklor::kWritten;
    };
    std::FILE* console = std::fopen("/dev/null", "w");
    int code = zeklor::run(ctx, args, table, console);
    std::fclose(console);
    if (code != 0 && code != 90 && code != 99) __builtin_trap();
    return 0;
}
