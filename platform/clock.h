// The time that spaces out the looks at the terminal, redraws the progress and times a stalled
// output: a function answering the steady clock's time, passed in where a test needs to move it.
#pragma once

#include <chrono>
#include <functional>

namespace vellip {

using SteadyTime = std::chrono::steady_clock::time_point;
using Clock = std::function<SteadyTime()>;

}  // namespace vellip
