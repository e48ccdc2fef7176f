/*
 * Adds or drops the last slot of the class list; grow reports a reached limit or failed allocation
 * as false instead of throwing.
 */
#include "state/bkl_list.h"

#include <new>
#include <stdexcept>

namespace zeklor {

bool AswBklList::grow() {
    if (rows_.size() >= slot_limit_) return false;
    try {
        rows_.emplace_back();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void AswBklList::give_back() {
    // Calling pop_back on an empty vector is undefined, hence the check.
    if (!rows_.empty()) rows_.pop_back();
}

}  // namespace zeklor
