#include "run/dispatch.h"

#include "run/file_types.h"
#include "selective/selective_run.h"

namespace zeklor {

const DispatchEntry* find_file_type(const DispatchTable& table, std::string_view type_text) {
    for (const DispatchEntry& entry : table.types) {
        // Only the start counts, and case matters: "MNDSTAMM" finds "MND", while "mnd" and the
        // shorter "MN" find nothing. The returned pointer refers into the table, which must
        // outlive it and stay unchanged.
        if (type_text.substr(0, 3) == entry.code) return &entry;
    }
    return nullptr;
}

DispatchTable default_dispatch() {
    DispatchTable table;
    for (const FileType& type : file_types()) table.types.push_back({type.code, type.exporter});
    table.selective = [](Context& ctx, std::string_view job_key) {
        return Fill_SelAswDnl(ctx, job_key);
    };
    return table;
}

}  // namespace zeklor
