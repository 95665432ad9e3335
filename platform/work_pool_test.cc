#include "platform/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/saved_variables.h"

namespace vellip {
namespace {

// The first piece waits for the second to be done: it is still the one taken first.
TEST(WorkPool, TheOldestPieceIsTakenFirstThoughALaterOneIsDoneBefore) {
  std::mutex mutex;
  std::condition_variable secondDone;
  std::vector<int> done;
  WorkPool pool(2);
  pool.give([&] {
    std::unique_lock lock(mutex);
    secondDone.wait(lock, [&] { return !done.empty(); });
    done.push_back(1);
  });
  pool.give([&] {
    std::lock_guard lock(mutex);
    done.push_back(2);
    secondDone.notify_all();
  });
  ASSERT_TRUE(pool.takeOldest());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(done, (std::vector<int>{2, 1}));
  }
  // The second piece's work has run, but its thread may not have marked it done yet: taking it
  // waits for that.
  EXPECT_EQ(pool.inHand(), 1u);
  EXPECT_TRUE(pool.takeOldest());
  EXPECT_FALSE(pool.oldestDone());  // none in hand
  EXPECT_FALSE(pool.takeOldest());
}

TEST(WorkPool, OneThreadDoesEachPieceOnTheCallersThreadAsItIsTaken) {
  const unsigned started = WorkPool::threadsStarted();
  WorkPool pool(1);
  std::vector<std::thread::id> doers;
  for (int i = 0; i < 3; ++i) pool.give([&] { doers.push_back(std::this_thread::get_id()); });
  EXPECT_TRUE(doers.empty());
  EXPECT_FALSE(pool.oldestDone());
  while (pool.takeOldest()) {
  }
  EXPECT_EQ(doers, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  EXPECT_EQ(WorkPool::threadsStarted(), started);
}

TEST(WorkPool, VellipThreadsSetsTheThreadsWhenItIsANumberFromOne) {
  testing::SavedVariables saved{"VELLIP_THREADS"};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    const char* value;
    unsigned threads;
  } cases[] = {{"1", 1}, {"3", 3}, {"64", 64}, {"0", cores}, {"-2", cores}, {"4x", cores}, {"", cores}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("VELLIP_THREADS", c.value, 1);
    EXPECT_EQ(WorkPool::threadsWanted(), c.threads);
  }
  unsetenv("VELLIP_THREADS");
  EXPECT_EQ(WorkPool::threadsWanted(), cores);
}

}  // namespace
}  // namespace vellip
