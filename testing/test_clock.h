// A clock that stands still until the test moves it, for code that reads its clock on a thread of
// its own: it counts how often it has been read, so that a test can wait until the code has seen
// the time it was set to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace vellip::testing {

class TestClock {
 public:
  Clock clock() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++reads_;
      read_.notify_all();
      return now_;
    };
  }
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  // Waits until the clock has been read `count` times more, and answers whether it was; should it
  // not be, the wait ends after ten seconds, so that a test fails rather than hangs.
  bool waitForReads(long count) {
    std::unique_lock lock(mutex_);
    const long until = reads_ + count;
    return read_.wait_for(lock, std::chrono::seconds(10), [&] { return reads_ >= until; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable read_;
  SteadyTime now_{};
  long reads_ = 0;
};

}  // namespace vellip::testing
