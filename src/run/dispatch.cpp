/*
 * Maps the three-character type codes to their exporters and looks a type text up among them. The
 * selective driver stands outside the list, so a lookup never returns it.
 */
#include "run/dispatch.h"

#include "balance/sald.h"
#include "files/bkl.h"
#include "files/fcd.h"
#include "files/ftg.h"
#include "files/idn.h"
#include "files/kst.h"
#include "files/mdt.h"
#include "files/mnd.h"
#include "files/mst.h"
#include "selective/selective_run.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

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
    return DispatchTable{
        {
            {"20P", Fill_MGSST20P},
            {"35P", Fill_MGSST35P},
            {"41P", Fill_MGSST41P},
            {"MND", Fill_MNDSTAMM},
            {"IDN", Fill_IDSTAMM},
            {"SLD", Fill_Sald},
            {"KST", Fill_Kst},
            {"BKL", Fill_AswBkl},
            {"FTG", Fill_Ftg},
            {"MST", Fill_Mst},
            {"MDT", Fill_Mdt},
            {"FCD", Fill_Fcd},
        },
        [](Context& ctx, std::string_view job_key) { return Fill_SelAswDnl(ctx, job_key); },
    };
}

}  // namespace zeklor
