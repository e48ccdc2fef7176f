// The system's own words for why a call failed.
#pragma once

#include <string>

namespace zeklor {

// Why the last failed call of this thread failed, as the system says it: the text of errno
// (strerror), or, after a failed call of the Windows API made by this floor (the file
// system of files.h), the text of its GetLastError. Take it right after the failure, before
// another call can change the reason; "unbekannter Fehler" when the system gave none.
std::string last_failure_reason();

// For this floor: notes the GetLastError code of a failed call of the Windows API, which
// last_failure_reason then gives (once); 0 forgets a noted one.
void note_windows_failure(unsigned long code);

}  // namespace zeklor
