// The work pool: a queue of pieces under one lock, served by threads started with the second.
#include "platform/work_pool.h"

#include <atomic>
#include <cstdlib>

namespace vellip {
namespace {

std::atomic<unsigned> startedThreads{0};
// The pieces waiting for each thread woken: a wake-up for every piece took a tenth of the giving
// thread's time.
constexpr std::size_t Batch = 4;

}  // namespace

WorkPool::WorkPool(unsigned threads) : threads_(threads < 1 ? 1 : threads) {}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  given_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned WorkPool::threadsWanted() {
  if (const char* value = std::getenv("VELLIP_THREADS")) {
    char* end = nullptr;
    unsigned long wanted = std::strtoul(value, &end, 10);
    if (end != value && *end == '\0' && wanted >= 1 && wanted <= 1024) return static_cast<unsigned>(wanted);
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores < 1 ? 1 : cores;
}

unsigned WorkPool::threadsStarted() {
  return startedThreads.load();
}

void WorkPool::give(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pieces_.push_back({std::move(work)});
  if (threads_ > 1 && workers_.empty() && pieces_.size() >= 2) {
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { serve(); });
    startedThreads += threads_;
  }
  // A thread doing a piece takes the next when it is done: another is woken only for a batch more
  // than the busy threads will take, so that a run keeps busy the threads it needs, woken a few
  // pieces at a time. A caller that waits for the oldest wakes one itself.
  if (pieces_.size() - unstarted_ >= Batch * (busy_ + 1)) given_.notify_one();
}

std::size_t WorkPool::inHand() const {
  std::lock_guard lock(mutex_);
  return pieces_.size();
}

bool WorkPool::oldestDone() const {
  std::lock_guard lock(mutex_);
  return !pieces_.empty() && pieces_.front().done;
}

bool WorkPool::takeOldest() {
  std::unique_lock lock(mutex_);
  if (pieces_.empty()) return false;
  if (workers_.empty()) {
    std::function<void()> work = std::move(pieces_.front().work);
    pieces_.pop_front();
    lock.unlock();
    work();
    return true;
  }
  if (!pieces_.front().done) given_.notify_one();
  done_.wait(lock, [this] { return pieces_.front().done; });
  pieces_.pop_front();
  --unstarted_;
  return true;
}

// A thread's loop: the first piece no thread has started, until the pool ends.
void WorkPool::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    given_.wait(lock, [this] { return ending_ || unstarted_ < pieces_.size(); });
    if (ending_) return;
    Piece& piece = pieces_[unstarted_++];
    ++busy_;
    lock.unlock();
    piece.work();
    lock.lock();
    --busy_;
    piece.done = true;
    done_.notify_all();
  }
}

}  // namespace vellip
