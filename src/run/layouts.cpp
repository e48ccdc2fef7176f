/*
 * Looks up the record layout for a file type code in a fixed list. The list holds pointers to the
 * layouts, so a caller gets the shared layout itself and must not free it.
 */
#include "run/layouts.h"

#include <utility>

#include "balance/sald_record.h"
#include "files/bkl.h"
#include "files/fcd.h"
#include "files/ftg.h"
#include "files/idn.h"
#include "files/kst.h"
#include "files/mdt.h"
#include "files/mnd.h"
#include "files/mst.h"
#include "terminal/mgsst20p.h"
#include "terminal/mgsst35p.h"
#include "terminal/mgsst41p.h"

namespace zeklor {

const RecordLayout* interface_layout(std::string_view code) {
    static const std::pair<std::string_view, const RecordLayout*> kLayouts[] = {
        {"20P", &kMgsst20PLayout}, {"35P", &kMgsst35PLayout}, {"41P", &kMgsst41PLayout},
        {"MND", &kMndLayout},      {"IDN", &kIdsLayout},      {"SLD", &kSaldLayout},
        {"KST", &kKstLayout},      {"BKL", &kBklLayout},      {"FTG", &kFtgLayout},
        {"MST", &kMstLayout},      {"MDT", &kMdtLayout},      {"FCD", &kFcdLayout},
    };
    for (const auto& [type, layout] : kLayouts) {
        // The whole code must match, unlike the prefix test of find_file_type: "MND" is found,
        // "MNDSTAMM" and "mnd" are not.
        if (type == code) return layout;
    }
    return nullptr;
}

}  // namespace zeklor
