// The frame shared by the badge and class writers of a selective run: the update file in
// the command-line directory, replaced by the first successful opening of the process and
// appended to afterwards, with the frame's messages naming the composed path.
#pragma once

#include <string>
#include <string_view>

#include "files/export_frame.h"

namespace zeklor {

// Composes "<target directory>//<file_name>" into `path` and opens it as `first_write`
// says. A failure logs texts.open_failed with the composed path and leaves the flag set.
bool open_update_target(Context& ctx, std::string_view file_name, bool& first_write,
                        const FrameTexts& texts, std::string& path);

// Closes the update file; OpenFailed gives 2 without a closing message, Failed logs
// texts.failed and gives 2, Written logs texts.done and gives 0.
int finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                         BodyResult result);

}  // namespace zeklor
