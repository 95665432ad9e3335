#include "platform/block_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "testing/saved_variables.h"
#include "testing/test_clock.h"

namespace vellip {
namespace {

using namespace std::chrono_literals;

// A pipe that the test reads, and nobody else: it takes nothing unless the test makes room.
struct Pipe {
  Pipe() { opened = pipe2(fds, O_CLOEXEC) == 0; }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  bool full() const {
    int held = 0;
    return ioctl(fds[0], FIONREAD, &held) == 0 && held >= fcntl(fds[0], F_GETPIPE_SZ);
  }
  void makeRoom(std::size_t bytes) {
    std::string taken(bytes, '\0');
    ASSERT_EQ(read(fds[0], taken.data(), bytes), static_cast<ssize_t>(bytes));
  }
  int fds[2] = {-1, -1};
  bool opened = false;
};

// A stopping run's write to an output that has stalled: given up once the output has taken
// nothing for the stall grace by the writer's clock, and not a nanosecond before; whatever the
// output takes starts the grace again. The clock moves only as the test moves it.
TEST(BlockWriter, AStoppingRunGivesUpAnOutputOnceItTakesNothingForTheGrace) {
  testing::SavedVariables saved({"VELLIP_TEST_STALL_GRACE"});
  unsetenv("VELLIP_TEST_STALL_GRACE");
  Pipe pipe;
  ASSERT_TRUE(pipe.opened);
  testing::TestClock clock;
  BlockWriter writer(pipe.fds[1], false, clock.clock());
  writer.whileStalled([] { return true; });  // the run is stopping by the first question
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false, written = true;
  std::thread caller([&] {
    const bool result = writer.write(std::string(1 << 20, 'x'));
    std::lock_guard lock(mutex);
    written = result;
    done = true;
    ended.notify_all();
  });
  // However the test ends, the write ends: past the grace by any clock.
  struct Join {
    testing::TestClock& clock;
    std::thread& caller;
    void operator()() {
      clock.advance(std::chrono::hours(1));
      if (caller.joinable()) caller.join();
    }
    ~Join() { (*this)(); }
  } join{clock, caller};
  // Until the pipe is full and the writer has looked at the clock twice since (a look every few
  // milliseconds of the writer's wait).
  auto stalled = [&] {
    for (int looks = 0; looks < 1000 && !pipe.full(); ++looks) ASSERT_TRUE(clock.waitForReads(1));
    ASSERT_TRUE(pipe.full());
    ASSERT_TRUE(clock.waitForReads(2)) << "the writer does not look at its clock";
  };
  stalled();
  clock.advance(BlockWriter::StallGrace - 1ns);
  ASSERT_TRUE(clock.waitForReads(2));
  EXPECT_FALSE(writer.givenUp()) << "given up before the grace";
  pipe.makeRoom(4096);  // the output takes a little more
  stalled();
  clock.advance(1ns);
  ASSERT_TRUE(clock.waitForReads(2));
  EXPECT_FALSE(writer.givenUp()) << "the grace did not start again when the output took bytes";
  clock.advance(BlockWriter::StallGrace - 1ns);
  std::unique_lock lock(mutex);
  EXPECT_TRUE(ended.wait_for(lock, 10s, [&] { return done; })) << "not given up after the grace";
  lock.unlock();
  join();
  EXPECT_FALSE(written);
  EXPECT_TRUE(writer.givenUp());
}

}  // namespace
}  // namespace vellip
