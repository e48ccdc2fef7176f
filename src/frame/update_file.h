// The update files of a selective run, in the directory named on the command line.
#pragma once

#include <string>
#include <string_view>

#include "frame/export_frame.h"
#include "output/interface_file.h"

namespace zeklor {

// The command-line directory, "//" and the file name, as the suite has always composed it.
std::string update_file_path(std::string_view directory, std::string_view file_name);

// Opens an update file: replaced while `first_write` is set, appended to otherwise. The
// first successful opening clears the flag; a failed one leaves it set.
bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write);

// The frame of an update writer. Composes "<target directory>//<file_name>" into `path` and
// opens it into the one interface file as `first_write` says; a failure logs
// texts.open_failed with the composed path (the flag stays set).
bool open_update_target(Context& ctx, std::string_view file_name, bool& first_write,
                        const FrameTexts& texts, std::string& path);

// Closes the update file and logs the outcome with the composed path: OpenFailed gives 2
// without a closing message; records lost on the way to the disk give 1; Failed logs
// texts.failed and gives 2; Written logs texts.done and gives 0.
int finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                         BodyResult result);

}  // namespace zeklor
