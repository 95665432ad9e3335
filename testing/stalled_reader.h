// A FIFO with a reader that never reads: what a printer or a pipe reader that has stalled looks
// like to its writer. Whether the writer has filled it is told by the bytes it holds. Should the
// writer wait on regardless, the reader goes away after a minute, so that a test fails rather
// than hangs.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vellip::testing {

class StalledReader {
 public:
  explicit StalledReader(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; })) return;
      close(fd_);
      fd_ = -1;
    });
  }
  ~StalledReader() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
    if (fd_ >= 0) close(fd_);
  }
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;

  bool opened() const { return fd_ >= 0; }
  // Whether the FIFO holds all it can: the writer's next write waits.
  bool full() {
    std::lock_guard lock(mutex_);
    int held = 0;
    return ioctl(fd_, FIONREAD, &held) == 0 && held >= fcntl(fd_, F_GETPIPE_SZ);
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread watchdog_;
};

}  // namespace vellip::testing
