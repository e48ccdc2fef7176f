// The blocking pause of the calling thread, as a seam: tests replace it so they never wait.
#pragma once

#include <chrono>
#include <functional>

#include "platform/stop.h"

namespace zeklor {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The real pause; a stop asked for meanwhile ends it early.
inline void real_sleep(std::chrono::milliseconds pause) {
    sleep_unless_stopped(pause);
}

}  // namespace zeklor
