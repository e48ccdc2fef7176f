// The blocking pause of the calling thread, as a seam: tests replace it so they never wait.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zeklor {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void real_sleep(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace zeklor
