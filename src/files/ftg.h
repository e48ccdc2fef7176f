// Holiday file FTG: every terminal with the holidays of each tenant's calendars from the
// start of the previous year on, named in the terminal's language where the tenant's
// dictionary has a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/cursor.h"
#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/context.h"

namespace zeklor {

extern const RecordLayout kFtgLayout;

// The holiday cursor (SQLOpenFtg / SQLFetchFtg / SQLCloseFtg) and the dictionary lookup.
extern const CursorDecl kFtg;
extern const LookupDecl kFtgTextLookup;

// The dictionary text of `key` and `field_name` in `language`, from the dictionary of
// `schema`, trailing blanks removed: 0 found (into `text`), 100 no such entry (`text`
// unchanged), otherwise -1 or the native error code of a failed fetch.
DbStatus SQLGetFtgText(Session& session, std::string_view schema, std::string_view key,
                       std::string_view field_name, std::int32_t language, std::string& text);

ExportResult Fill_Ftg(Context& ctx);

}  // namespace zeklor
