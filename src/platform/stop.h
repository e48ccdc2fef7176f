// A stop asked for from outside the process: SIGTERM, SIGINT and SIGHUP on Linux (a service
// stop, Ctrl-C, the terminal gone), the console's control events on Windows (Ctrl-C,
// Ctrl-Break, the console window closed, logoff, shutdown). The handler only notes which one
// came; the run looks at the note where it can end cleanly.
//
// The note is the one process-wide value outside the process state, because a handler can
// reach nothing else.
#pragma once

#include <chrono>

namespace zeklor {

// Installs the handlers; the programs call it first thing in main. A second stop signal
// ends the process at once, as it would without the handlers (the next run removes what
// that leaves behind). On Linux a SIGHUP or SIGINT that the process inherited ignored stays
// ignored, and SIGPIPE is ignored: a closed pipe is a failed write.
void install_stop_handlers();

// The stop asked for, or 0 while none was.
int stop_request();

// The name of a stop for the log ("SIGTERM", "Strg+C", ...).
const char* stop_name(int stop);

// Notes a stop as the handler does; for tests, and 0 forgets it again.
void note_stop_request(int stop);

// Waits `pause`, or less when a stop is asked for meanwhile.
void sleep_unless_stopped(std::chrono::milliseconds pause);

// Tells a handler that waits for the run to end (on Windows, the console's close) that the
// process has cleaned up and may be ended.
void stop_handled();

}  // namespace zeklor
