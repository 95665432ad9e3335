/*
 * Checks when the progress line is drawn, how it is cut to the terminal's width and what replaces
 * it at the end. Each fixture test moves a clock by hand, calls update, and compares the exact
 * bytes, carriage returns and blanks included, that reached a memory stream. The summary's wording
 * is checked without a stream.
 */
#include "driver/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vellip {
namespace {

using namespace std::chrono_literals;

// A progress line over a clock the test moves, writing into memory.
class Progress : public ::testing::Test {
 protected:
  void SetUp() override { out = open_memstream(&buffer, &size); }
  void TearDown() override {
    // Closing comes first: the stream may still write to the buffer or move it until then.
    std::fclose(out);
    std::free(buffer);
  }
  std::string written() {
    // buffer and size are only brought up to date by a flush or a close.
    std::fflush(out);
    return std::string(buffer, size);
  }
  std::FILE* out = nullptr;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::chrono::steady_clock::time_point now{};
  Clock clock = [this] { return now; };
};

TEST_F(Progress, NothingForAShortRunThenOneLineRedrawnInPlace) {
  ProgressLine line(out, clock);
  now += 999ms;
  line.update("a.txt", 3, 2);
  EXPECT_EQ(written(), "");
  now += 1ms;
  line.update("a.txt", 4, 3);
  EXPECT_EQ(written(), "\rvellip: a.txt, sheet 4, 3 sent");
  now += 50ms;  // too soon to draw again
  line.update("a.txt", 5, 4);
  now += 50ms;
  // Due at exactly 1100 ms, as the skipped update did not postpone it; 30 positions shrink to 26,
  // hence four blanks.
  line.update("b", 6, 5);  // shorter: the rest of the old line is blanked
  EXPECT_EQ(written(),
            "\rvellip: a.txt, sheet 4, 3 sent\rvellip: b, sheet 6, 5 sent    \rvellip: b, sheet 6, 5 sent");
}

TEST_F(Progress, TheSummaryReplacesTheLineAndALongNameIsCutToFit) {
  ProgressLine line(out, clock);
  now += 2s;
  line.update(std::string(100, 'x') + "/end.txt", 12, 11);
  std::string drawn = written();
  EXPECT_EQ(drawn.size(), 1 + ProgressLine::Width);
  EXPECT_TRUE(drawn.ends_with("xx/end.txt, sheet 12, 11 sent")) << drawn;
  EXPECT_NE(drawn.find("vellip: ..."), std::string::npos) << drawn;
  line.finish(runSummary(12, "laser (job 7)", false));
  EXPECT_EQ(written().substr(drawn.size()),
            "\r" + std::string(ProgressLine::Width, ' ') + "\rvellip: 12 sheets sent to laser (job 7)\n");
}

TEST_F(Progress, TheLineFitsTheTerminalAsItIsAtEachDraw) {
  int columns = 40;
  ProgressLine line(out, clock, [&] { return columns; });
  now += 1s;
  const std::string name = std::string(30, 'x') + "/report.txt";
  line.update(name, 2, 1);
  std::string drawn = written();
  // 39 positions less 8 for the start and 17 for the counts leave 14 for the name.
  EXPECT_EQ(drawn, "\rvellip: .../report.txt, sheet 2, 1 sent");
  EXPECT_EQ(drawn.size(), 1u + 39);
  // 23 positions are below the least of 8 + 17 + 4 = 29.
  columns = 24;  // narrowed: too narrow for a name, the line itself is cut
  now += 1s;
  line.update(name, 3, 2);
  EXPECT_EQ(written().substr(drawn.size()), "\rvellip: xxxxxxxxxxxxxxx");  // the row holds no more
}

TEST(RunSummary, CountsSheetsAndTellsOfAStop) {
  EXPECT_EQ(runSummary(1, "out.prn", false), "1 sheet sent to out.prn");
  EXPECT_EQ(runSummary(2, "standard output", true), "2 sheets sent to standard output (stopped)");
  EXPECT_EQ(runSummary(0, "out.pdf", false), "No sheet was sent to out.pdf");
}

TEST_F(Progress, ANamesControlBytesAreShownVisibly) {
  ProgressLine line(out, clock);
  now += 1s;
  line.update("a\x1b[2J\rb", 1, 0);
  EXPECT_EQ(written(), "\rvellip: a^[[2J^Mb, sheet 1, 0 sent");
}

}  // namespace
}  // namespace vellip
