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
#include <vector>

#include "frame/export_frame.h"
#include "output/interface_file.h"
#include "state/update_files.h"

namespace zeklor {

// The command-line directory, "//" and the file name, as the suite has always composed it.
std::string update_file_path(std::string_view directory, std::string_view file_name);

// Opens the update file `path` for its records into ctx.out: while `first_write` is set,
// its temporary file is created afresh (the update file itself stays until the job's
// files are published); otherwise the file the job set aside for it is taken up again. The
// first successful opening clears the flag; a failed one leaves it set.
bool open_update_file(Context& ctx, const std::string& path, bool& first_write);

// The note of a job's publish, in its folder: the temporary files about to be renamed, one a
// line, and "ende". A publish cut short by a kill leaves it; the next run that takes the
// folder's lock finishes the renames it names (see finish_cut_publish).
inline constexpr const char* kJobPublishNote = "zeklor_upd.publish";
inline constexpr std::size_t kJobPublishNoteLimit = 4096;

// Publishes the closed files of a job in `folder`: the note, the renames back to back, the
// directory made durable, the note deleted. False (the failing file in `failed`, the reason
// in `reason`) when the note could not be written (nothing renamed) or a rename failed (the
// files renamed before are deleted again).
bool publish_job_files(FileSystem& fs, const std::string& folder,
                       const std::vector<PendingFile>& files, std::size_t& failed,
                       std::string& reason);

// For a run that has just taken the folder's lock: a publish note left there by a run killed
// during its renames is finished (the temporary files it names that are still there are
// renamed onto their update files) and deleted; a note cut short is deleted. True when files
// were renamed.
bool finish_cut_publish(FileSystem& fs, const std::string& folder);

// Starts an attempt of a selective job: the first-write flags become those the job's first
// attempt started with (this one's, if it is the first), and the temporary files a failed
// or killed attempt left in the target directory are deleted.
void begin_update_job(Context& ctx);

// Ends an attempt that processed the job without failure: every update file it wrote is
// written out, flushed and closed, then all are renamed from their temporary names onto
// their names, one right after the other (publish_job_files). False when a file could not be
// finished or renamed (logged with kWriteFailedText and the file's path) or a stop came
// before the renames (not logged here): then the job's temporary files are deleted.
bool publish_update_job(Context& ctx);

// Ends a failed attempt: its temporary files are deleted; the update files stand as they were.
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
