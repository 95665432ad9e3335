// Work done on threads of the pool's own and taken back in the order it was given, as one writer
// puts compressed blocks into a file in order: the caller gives each piece, then takes the oldest
// once it is done. The threads start with the second piece in hand, so that a run of one piece
// starts none; a pool of one thread starts none at all, and the caller does each piece itself as
// it takes it. An idle thread is woken for a few pieces at a time, or when the caller waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vellip {

class WorkPool {
 public:
  explicit WorkPool(unsigned threads);
  // Ends the threads once the pieces they are doing are done; the others are dropped.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The threads a pool takes: VELLIP_THREADS when it is a number from 1, else one a core.
  static unsigned threadsWanted();
  // How many threads every pool of the process has started so far.
  static unsigned threadsStarted();

  unsigned threads() const { return threads_; }
  void give(std::function<void()> work);
  // Given and not yet taken.
  std::size_t inHand() const;
  // Whether the oldest piece in hand is done, without waiting.
  bool oldestDone() const;
  // Waits until the oldest piece in hand is done (doing it on the caller's thread when no thread
  // is running) and takes it; false when none is in hand.
  bool takeOldest();

 private:
  struct Piece {
    std::function<void()> work;
    bool done = false;
  };
  void serve();

  unsigned threads_;
  mutable std::mutex mutex_;
  std::condition_variable given_, done_;
  std::deque<Piece> pieces_;   // in the order given
  std::size_t unstarted_ = 0;  // the first piece no thread has started, from the front
  std::size_t busy_ = 0;       // threads doing a piece
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vellip
