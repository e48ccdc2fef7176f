// The writers of a selective run in this build.
#include "files/bkl.h"
#include "files/idn.h"
#include "selective/selective_run.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {

// Fills a table of callables, one writer per update file plus access to the badge class list and
// the two block look-aheads. No lambda captures anything: state arrives through the context
// argument, so the returned table can outlive this call and serve different contexts.
SelectiveWriters default_selective_writers() {
    SelectiveWriters writers;
    // The class and terminal plan writers read the system's tables only.
    writers[kIdstammUpdate] = Fill_IDSTAMM_Upd;
    // The tenant is dropped here only to fit the UpdateWriter signature.
    writers[kAswBklUpdate] = [](Context& c, const TenantRow&, std::string_view badge) {
        return Fill_AswBklUpd(c, badge);
    };
    writers[kMgsst20PUpdate] = [](Context& c, const TenantRow&, std::string_view area) {
        return Fill_MGSST20P_Upd(c, area);
    };
    writers[kMgsst35PUpdate] = [](Context& c, const TenantRow&, std::string_view area) {
        return Fill_MGSST35P_Upd(c, area);
    };
    writers[kMgsst41PUpdate] = [](Context& c, const TenantRow&, std::string_view area) {
        return Fill_MGSST41P_Upd(c, area);
    };
    // Returns copies, duplicates included, so the result stays valid after clear_classes empties
    // the list.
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
