#include "run/dispatch.h"

#include "files/mnd.h"

namespace zeklor {

const DispatchEntry* find_file_type(const DispatchTable& table, std::string_view type_text) {
    for (const DispatchEntry& entry : table.types) {
        if (type_text.substr(0, 3) == entry.code) return &entry;
    }
    return nullptr;
}

DispatchTable default_dispatch() {
    return DispatchTable{
        {
            {"20P", {}},
            {"35P", {}},
            {"41P", {}},
            {"MND", Fill_MNDSTAMM},
            {"IDN", {}},
            {"SLD", {}},
            {"KST", {}},
            {"BKL", {}},
            {"FTG", {}},
            {"MST", {}},
            {"MDT", {}},
            {"FCD", {}},
        },
        {},
    };
}

}  // namespace zeklor
