// The pages a document has handed to its pool and not yet written, in their order: each is given
// to the pool with its work, and taken back once done to be written on the composing thread.
// Written pages are kept for their room.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/work_pool.h"

namespace vellip {

template <typename Sheet>
class PageQueue {
 public:
  // Pages in hand for each thread of the pool: enough to keep them busy, few enough to keep
  // memory flat.
  static constexpr std::size_t SheetsPerThread = 4;

  PageQueue() = default;
  unsigned threads() const { return pool_.threads(); }
  // The most pages held while the pool draws: none without a thread.
  std::size_t mostHeld() const { return threads() == 1 ? 0 : SheetsPerThread * threads() - 1; }

  // A sheet for the next page, one written before where there is one, made by `make` otherwise.
  template <typename Make>
  Sheet& next(Make make) {
    if (spare_.empty()) {
      held_.push_back(make());
    } else {
      held_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    return *held_.back();
  }
  // Whether any sheet is in hand, not yet written.
  bool holding() const { return !held_.empty(); }
  // The newest sheet's work, done on the pool.
  void give(std::function<void()> work) { pool_.give(std::move(work)); }
  // The sheets done, in order, and then the oldest as they are done until no more than `kept` are
  // in hand, each given to `write` on this thread.
  template <typename Write>
  void take(std::size_t kept, Write write) {
    while (pool_.inHand() > kept || pool_.oldestDone()) {
      pool_.takeOldest();
      write(*held_.front());
      spare_.push_back(std::move(held_.front()));
      held_.pop_front();
    }
  }

 private:
  std::deque<std::unique_ptr<Sheet>> held_;    // handed to the pool, not yet written
  std::vector<std::unique_ptr<Sheet>> spare_;  // written, kept for their room
  WorkPool pool_{WorkPool::threadsWanted()};   // ends before the sheets its threads build
};

}  // namespace vellip
