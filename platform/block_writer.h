// The writer behind every output the program opens by descriptor: the bytes are gathered into
// blocks, and each full block goes to a thread of its own while the next one fills, so that
// composing and the kernel's copy overlap. /dev/null, which copies nothing, is written at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/clock.h"

namespace vellip {

class BlockWriter {
 public:
  static constexpr int Blocks = 3;
  // How long a stopping run waits for an output that takes nothing before it gives the output up,
  // unless VELLIP_TEST_STALL_GRACE names other seconds (for the tests of a program that runs on
  // its own clock). The grace lets a reader that still reads get the end of the sheet and the
  // reset codes.
  static constexpr std::chrono::seconds StallGrace{1};

  // Writes to the descriptor, which stays the caller's to close. With `forcedToDisk`, the output
  // is forced to the disk when it finishes, and the disk is asked to take the bytes as they come,
  // so that the fsync at the end finds little left to do. The clock times a stalled output.
  BlockWriter(int fd, bool forcedToDisk, Clock clock = std::chrono::steady_clock::now);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Asked now and then while a write waits for an output that takes no bytes (a FIFO, a pipe, a
  // terminal or a device whose reader has stalled): whether the run is stopping. Once it is, the
  // output is given up as soon as it takes nothing for StallGrace by the clock.
  void whileStalled(std::function<bool()> stopping) { askStopping_ = std::move(stopping); }
  // False once a write has failed or was given up.
  bool write(std::string_view bytes);
  // Sends the last block and waits for the thread; then fsync when forced to disk. False, with
  // errno set, when any write failed; an output given up is not written to any more.
  bool finish();
  bool givenUp() const { return givenUp_; }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  void handOver();
  template <class Done>
  void waitFor(std::unique_lock<std::mutex>& lock, Done done);
  void giveUp();
  void run();
  bool send(const Block& block);
  bool sendAsItDrains(const char* bytes, std::size_t size);

  int fd_;
  int wakeFd_;     // an output that may stall: an eventfd that wakes the thread's wait for it when the
                   // run gives up
  bool direct_;    // /dev/null: written at once, with no copy and no thread
  bool mayStall_;  // the output may stop taking bytes for as long as its reader likes
  bool forcedToDisk_;
  Clock clock_;
  std::chrono::nanoseconds stallGrace_;
  std::size_t blockSize_ = 0;
  long long written_ = 0;
  long long synced_ = 0;  // of those, the bytes the disk has been asked to take
  std::function<bool()> askStopping_;
  bool stopping_ = false;
  std::atomic<long long> taken_ = 0;  // bytes the output has taken
  Block blocks_[Blocks];
  int filling_ = 0;  // the block the caller fills
  std::mutex mutex_;
  std::condition_variable changed_;
  int pending_ = 0;  // full blocks, in turn before filling_, that the thread has still to write
  bool closing_ = false;
  std::atomic<bool> failed_ = false;
  int error_ = 0;  // errno of the failed write
  std::atomic<bool> givenUp_ = false;
  std::thread thread_;
};

}  // namespace vellip
