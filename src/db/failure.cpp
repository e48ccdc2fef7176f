#include "db/failure.h"

namespace zeklor {

bool DbFailure::has_state(std::string_view state) const {
    for (const DiagnosticEntry& entry : records) {
        if (std::string_view(entry.state).starts_with(state)) return true;
    }
    return false;
}

DbFailure read_failure(OdbcApi& api, SQLSMALLINT handle_type, SQLHANDLE handle, DbStep step,
                       SQLRETURN rc) {
    DbFailure failure;
    failure.step = step;
    failure.rc = rc;
    if (handle == nullptr) return failure;
    for (SQLSMALLINT record = 1; record <= DbFailure::kRecordsRead; ++record) {
        char state[16] = {};
        char message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN got =
            api.GetDiagRec(handle_type, handle, record, reinterpret_cast<SQLCHAR*>(state), &native,
                           reinterpret_cast<SQLCHAR*>(message), sizeof message, &length);
        if (got != SQL_SUCCESS && got != SQL_SUCCESS_WITH_INFO) break;
        state[sizeof state - 1] = '\0';
        message[sizeof message - 1] = '\0';
        failure.records.push_back({state, static_cast<long>(native), message});
    }
    if (!failure.records.empty()) failure.native = failure.records.front().native;
    return failure;
}

}  // namespace zeklor
