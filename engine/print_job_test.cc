#include "engine/print_job.h"

#include <gtest/gtest.h>

#include "platform/byte_sink.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "testing/scripted_console.h"

namespace vellip {
namespace {

struct Store {
  explicit Store(SheetGeometry g) : geometry(g), bytes(2 * static_cast<std::size_t>(g.capacity)) {}
  SheetGeometry geometry;
  std::vector<char> bytes;
  testing::ScriptedConsole console;
  StringSink sent;
  PrintJob job{geometry, bytes.data(), sent, console};
};

TEST(PrintJob, ResetStoreEmptiesEverySlot) {
  Store s({2, 3, 5, 30});
  s.job.lineIndex = 4;
  s.job.linePos = 2;
  s.job.lineTable[3] = s.bytes.data() + 7;
  resetStore(s.job);
  EXPECT_EQ(s.job.lineTable[0], s.bytes.data());
  EXPECT_EQ(s.bytes[0], '\0');
  for (std::size_t k = 1; k < s.job.lineTable.size(); ++k) EXPECT_EQ(s.job.lineTable[k], EmptyLine);
  EXPECT_EQ(s.job.lineTable.size(), 7u);  // one slot per line and one for the line after
  EXPECT_EQ(s.job.writePos, s.bytes.data());
}

TEST(PrintJob, AdvanceToNextColumn) {
  Store s({3, 80, 10, 2400});
  // A line already at the top of a column still moves a whole column, 80 to 160; from 240 the next
  // would be 320, past the slots, so it stays.
  for (auto [from, to] : {std::pair{0, 80}, {79, 80}, {80, 160}, {200, 240}, {240, 240}}) {
    s.job.lineIndex = from;
    advanceToNextColumn(s.job);
    EXPECT_EQ(s.job.lineIndex, to) << from;
  }
}

TEST(PrintJob, StopRequestAsksOnF2Only) {
  struct Case {
    std::deque<int> events;
    bool stop;
    std::size_t left;  // events not taken
  } cases[] = {
      {{'x'}, false, 0},          // other keys are swallowed
      {{-300, KeyF2}, false, 1},  // one event per look
      {{KeyF2, 'q', 300, 0, 'y'}, true, 0},
      {{KeyF2, 'N', 'y'}, false, 1},
  };
  for (Case& c : cases) {
    Store s({2, 3, 5, 30});
    s.console.events = c.events;
    EXPECT_EQ(pollStopRequest(s.job), c.stop);
    EXPECT_EQ(s.console.events.size(), c.left);
  }
  Store s({2, 3, 5, 30});
  s.console.events = {KeyF2, 'n'};
  pollStopRequest(s.job);
  EXPECT_EQ(s.console.log, std::vector<std::string>{"message: Stop printing? (y/n)"});
}

// A console on a terminal, whose clock the test moves.
struct Terminal : testing::ScriptedConsole {
  PollRate pollRate() const override { return TerminalPollRate; }
  SteadyTime now() override { return time; }
  SteadyTime time{};
};

// The stop poll looks at the end of every countdown of TerminalPollRate.bytes calls that finds the
// interval passed since the last look: the calls that look, with the clock moving on by a step
// before each call.
TEST(PrintJob, StopPollLooksAtTheTerminalOnlyNowAndThen) {
  using std::chrono::microseconds;
  struct Case {
    microseconds step;
    std::vector<int> looks;
  } cases[] = {
      {microseconds(0), {1000}},                             // the first countdown already looks
      {microseconds(5), {1000, 3000, 5000}},                 // 5 ms a countdown: every other one
      {microseconds(10), {1000, 2000, 3000, 4000, 5000}},    // the interval exactly
      {microseconds(1000), {1000, 2000, 3000, 4000, 5000}},  // a slow machine: the countdown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.count());
    Terminal console;
    SheetGeometry g{2, 3, 5, 30};
    std::vector<char> bytes(60);
    StringSink sent;
    PrintJob job(g, bytes.data(), sent, console);
    std::vector<int> looks;
    for (int call = 1; call <= 5000; ++call) {
      console.time += c.step;
      if (stopPollDue(job)) looks.push_back(call);
    }
    EXPECT_EQ(looks, c.looks);
  }
}

TEST(PrintJob, AStopSignalIsSeenAtTheNextCountdownNotTheClock) {
  Terminal console;
  SheetGeometry g{2, 3, 5, 30};
  std::vector<char> bytes(60);
  StringSink sent;
  PrintJob job(g, bytes.data(), sent, console);
  while (!stopPollDue(job)) {
  }
  console.signalled = true;  // right after a look: the clock, standing still, asks for no other
  int calls = 1;
  while (!stopPollDue(job) && calls < TerminalPollRate.bytes) ++calls;
  EXPECT_EQ(calls, TerminalPollRate.bytes);
  EXPECT_TRUE(pollStopRequest(job));
  EXPECT_FALSE(pollStopRequest(job));  // the signal counts once
}

}  // namespace
}  // namespace vellip
