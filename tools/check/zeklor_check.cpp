// zeklor-check TYPE FILE...: reports every record of the interface files that the tool could
// not have written for the type (length, fields, "x" column, line end), with its line number.
// Exit 0 all good, 1 problems found, 2 wrong call or unreadable file.
// zeklor-check --list: the file types, one a line: code, the file's usual name, the name of
// its update file ("-" when it has none); what the scripts take their lists from.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "record_check.h"
#include "run/file_types.h"
#include "run/run_control.h"
#include "util/text.h"

namespace {

int list_file_types() {
    for (const zeklor::FileType& type : zeklor::file_types()) {
        const std::string code(type.code), name(type.file_name);
        std::printf("%s %s %s\n", code.c_str(), name.c_str(),
                    type.update != nullptr ? type.update->name : "-");
    }
    return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: zeklor-check TYPE FILE...\n"
    "       zeklor-check --list\n"
    "       zeklor-check --version | --help\n"
    "  TYPE: the file type (MND, IDN, BKL, ...; update files take the type of\n"
    "        their full file: idstamm_upd.imp is IDN)\n"
    "Exit status: 0 every record could have been written by the tool, 1 problems\n"
    "found (one line each: file, line number, what is wrong), 2 wrong call or a\n"
    "file that cannot be read.\n";

int main(int argc, char** argv) {
    zeklor::use_binary_standard_streams();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return list_file_types();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(zeklor::version_text("zeklor-check").c_str(), stdout);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string type = argv[1];
    zeklor::ascii_upper(type);
    const zeklor::RecordLayout* layout = zeklor::interface_layout(type);
    if (layout == nullptr) {
        std::fprintf(stderr, "zeklor-check: unknown file type '%s'\n", argv[1]);
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zeklor-check: cannot read %s\n", argv[i]);
            return 2;
        }
        for (const zeklor::RecordProblem& p : zeklor::check_records(in, *layout)) {
            std::printf("%s:%zu: %s\n", argv[i], p.line, p.what.c_str());
            status = 1;
        }
    }
    return status;
}
