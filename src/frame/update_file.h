// The update files of a selective run, in the directory named on the command line.
//
// A job composes each update file under its temporary name (temporary_path: the name with
// the process number and ".tmp" added) and renames them onto their names when the job has
// ended without failure, so that a job that failed, was stopped or was killed on the way never
// leaves a cut file under an update file's name. Each attempt of a job starts afresh from the
// first-write flags its first attempt had, so that a repeated job leaves exactly what a clean one
// does.
#pragma once

#include <string>
#include <string_view>

#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/update_files.h"

namespace zeklor {

// The command-line directory, "//" and the file name, as the suite has always composed it.
std::string update_file_path(std::string_view directory, std::string_view file_name);

// Opens the update file `path` for its records, which go to its temporary file: while
// `first_write` is set the file at `path` and the temporary file are deleted and the
// temporary file is created afresh; otherwise the temporary file is appended to. The first
// successful opening clears the flag; a failed one leaves it set.
bool open_update_file(InterfaceFile& file, const std::string& path, bool& first_write);

// Starts an attempt of a selective job: the first-write flags become those the job's first
// attempt started with (this one's, if it is the first), and the temporary files a failed
// or killed attempt left in the target directory are deleted.
void begin_update_job(Context& ctx);

// Ends an attempt that processed the job without failure: every update file it wrote is
// renamed from its temporary name onto its name. False when a rename failed (logged with
// kWriteFailedText and the file's path) or a stop came before the last rename (not logged
// here): then the files of the job renamed before are deleted again and the rest of its
// temporary files too, so nothing of the job is left.
bool publish_update_job(Context& ctx);

// Ends a failed attempt: its temporary files are deleted; the update files it deleted by
// their first opening stay deleted.
void discard_update_job(Context& ctx);

// The frame of an update writer. Composes "<target directory>//<file name>" into `path` and
// opens it into the one interface file as the file's first-write flag says; a failure logs
// texts.open_failed with the composed path (the flag stays set).
bool open_update_target(Context& ctx, const UpdateFile& file, const FrameTexts& texts,
                        std::string& path);

// Closes the update file and logs the outcome with the composed path: OpenFailed gives 2
// without a closing message; records lost on the way to the disk give 1; Failed logs
// texts.failed and gives 2; Written logs texts.done and gives 0.
ExportResult finish_update_target(Context& ctx, const std::string& path, const FrameTexts& texts,
                                  BodyResult result);

}  // namespace zeklor
