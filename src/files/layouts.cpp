/*
 * Maps a file type code to its record layout by exact, case-sensitive comparison.
 */
#include "files/layouts.h"

#include <utility>

#include "files/mnd.h"

namespace zeklor {

const RecordLayout* interface_layout(std::string_view code) {
    static const std::pair<std::string_view, const RecordLayout*> kLayouts[] = {
        {"MND", &kMndLayout},
    };
    for (const auto& [type, layout] : kLayouts) {
        if (type == code) return layout;
    }
    // A code without an entry, such as "KST", gives null.
    return nullptr;
}

}  // namespace zeklor
