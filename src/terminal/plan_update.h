// The frame of a terminal plan update in a selective run: the update file in the
// command-line directory, replaced by the first successful opening of the process and
// appended to afterwards, a progress line naming the control area, and the closing
// messages naming the composed path.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "frame/export_frame.h"
#include "frame/update_file.h"

namespace zeklor {

struct PlanUpdate {
    const UpdateFile& file;  // in the command-line directory
    FrameTexts texts;        // `starting` takes the path and the control area
    bool progress_always;    // the progress line also without /D
};

// Within a selective job, the records of a control area read once are written again from
// what the job keeps (JobReads::plan_records of the file), without asking the database again (the
// same messages, the same result). 0 written; 1 the update file cannot be opened (the flag stays
// set) or what was written to it was lost; 2 a query failed (no closing message when the body's
// first cursor could not be opened).
ExportResult run_plan_update(Context& ctx, const PlanUpdate& update, std::string_view control_area,
                             const Body& body);

}  // namespace zeklor
