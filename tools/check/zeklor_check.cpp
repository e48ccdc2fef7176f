// zeklor-check TYPE FILE...: reports every record of the interface files whose length, "x"
// column or line end is wrong, with its line number. Exit 0 all good, 1 problems found,
// 2 wrong call or unreadable file.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "run/layouts.h"
#include "record_check.h"
#include "util/text.h"

int main(int argc, char** argv) {
    zeklor::use_binary_standard_streams();
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: zeklor-check TYPE FILE...\n"
                     "  TYPE: the file type (MND, IDN, BKL, ...; update files take the type of\n"
                     "        their full file: idstamm_upd.imp is IDN)\n");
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
        for (const zeklor::RecordProblem& p : zeklor::check_records(in, layout->width_sum())) {
            std::printf("%s:%zu: %s\n", argv[i], p.line, p.what.c_str());
            status = 1;
        }
    }
    return status;
}
