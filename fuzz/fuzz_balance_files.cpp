// The balance field map reader and the bonus file reader on arbitrary file contents, each
// followed by the use the balance file makes of what was read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "balance/bonus.h"
#include "balance/flex_map.h"
#include "log/run_log.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zeklor::test::TempDir dir;
    const std::filesystem::path input = dir / "input.txt";
    zeklor::test::write_file(input, std::string_view(reinterpret_cast<const char*>(data), size));

    zeklor::FlexMap map;
    zeklor::ReadFlexSald(map, zeklor::real_file_system(), input);
    if (map.entries.size() > zeklor::kFlexEntryLimit) __builtin_trap();
    zeklor::SaldRecord record;
    zeklor::SaldValues values;
    zeklor::Fill_FlexSald(map, record, values);

    bool debug = false;
    zeklor::RunLog log(debug, zeklor::real_file_system());
    log.set_paths((dir / "no" / "log").string(), (dir / "no" / "old").string());
    zeklor::BonusTable table;
    zeklor::ReadPraemien(table, log, zeklor::real_file_system(), input);
    zeklor::FindPraemie(table, "000001", record);
    return 0;
}
