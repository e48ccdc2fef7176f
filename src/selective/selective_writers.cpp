// The writers of a selective run in this build.
#include "files/bkl.h"
#include "files/idn.h"
#include "selective/selective_run.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {

SelectiveWriters default_selective_writers() {
    SelectiveWriters writers;
    writers[kIdstammUpdate] = Fill_IDSTAMM_Upd;
    writers[kAswBklUpdate] = Fill_AswBklUpd;
    writers[kMgsst20PUpdate] = Fill_MGSST20P_Upd;
    writers[kMgsst35PUpdate] = Fill_MGSST35P_Upd;
    writers[kMgsst41PUpdate] = Fill_MGSST41P_Upd;
    writers.classes = [](const Context& ctx) {
        std::vector<std::string> classes;
        for (const AswBklRecord& row : ctx.state.badge_classes.rows()) {
            classes.push_back(row.authorisation_class);
        }
        return classes;
    };
    writers.clear_classes = [](Context& ctx) { ctx.state.badge_classes.clear(); };
    writers.read_badges = read_badge_block;
    writers.read_classes = read_class_block;
    return writers;
}

}  // namespace zeklor
