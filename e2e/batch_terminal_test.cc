// The batch mode on a real terminal: the progress line on standard error for a run that takes
// more than about a second, the summary after it, --quiet, and standard input that is the
// terminal itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/private_spooler.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace vellip {
namespace {

using testing::Tmux;

class BatchTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  // Runs the batch mode in the terminal, its standard input coming from `input`.
  void start(const std::string& args, const std::string& input) {
    tmux.start("cd " + testing::shellQuote(dir.path()) + " && " + VELLIP_BINARY + " --print " + args + " " +
               input + "; echo exit status $?; sleep 60");
  }
  // Starts a run that reads from a FIFO: after more than a second, a megabyte of lines (some
  // thousands of sheets), and the FIFO kept open so that the run goes on.
  void printSlowly(const std::string& args) {
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    start("--no-headings -o out " + args, "- < in");
    writer = open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the run has lasted a second by then
    const std::string lines(1 << 20, '\n');
    for (std::size_t at = 0; at < lines.size();) {
      ssize_t put = write(writer, lines.data() + at, lines.size() - at);
      ASSERT_GT(put, 0);
      at += static_cast<std::size_t>(put);
    }
  }
  testing::TempDir dir;
  Tmux tmux;
  int writer = -1;
};

TEST_F(BatchTerminal, ALongRunShowsItsProgressOnOneLineThenASummary) {
  printSlowly("");
  EXPECT_TRUE(tmux.waitFor(" sent")) << tmux.screen();
  std::string progress = tmux.screen();
  EXPECT_TRUE(progress.starts_with("vellip: (standard input), sheet ")) << progress;
  EXPECT_EQ(progress.find('\n'), progress.find(" sent") + 5) << "one line";
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  const std::string sheets = std::to_string((1 << 20) / 132 + 1);
  EXPECT_TRUE(tmux.screen().starts_with("vellip: " + sheets + " sheets sent to out\nexit status 0"))
      << tmux.screen();
}

// The summary names the spooler's queue and the job it took, or says that no sheet was sent.
TEST_F(BatchTerminal, TheSummaryNamesTheQueueAndTheJobOrThatNoSheetWasSent) {
  testing::SocketPrinter printer;
  testing::PrivateSpooler spooler;
  if (!spooler.unavailable().empty()) GTEST_SKIP() << "no private CUPS spooler: " << spooler.unavailable();
  ASSERT_EQ(spooler.addRawQueue("office", printer), "");
  dir.write("a.txt", "one sheet\n");
  dir.write("empty.txt", "");
  tmux.start("cd " + testing::shellQuote(dir.path()) + " && export CUPS_SERVER=" +
             testing::shellQuote(spooler.server()) + " && " + VELLIP_BINARY + " --print -P office a.txt; " +
             VELLIP_BINARY + " --print -P office empty.txt; echo exit status $?; sleep 60");
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_TRUE(
      tmux.screen().starts_with("vellip: 1 sheet sent to office (job 1)\n"
                                "vellip: No sheet was sent to office\nexit status 0"))
      << tmux.screen();
  std::string job;
  EXPECT_TRUE(printer.waitForJob(job));
  EXPECT_EQ(spooler.jobCount(), 1);
}

TEST_F(BatchTerminal, QuietShowsNothing) {
  printSlowly("--quiet");
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_TRUE(tmux.screen().starts_with("exit status 0")) << tmux.screen();
}

TEST_F(BatchTerminal, TheProgressLineFollowsTheTerminalsWidth) {
  printSlowly("");
  ASSERT_TRUE(tmux.waitFor(" sent")) << tmux.screen();
  tmux.run("resize-window -x 40 -y 25");
  // The line is drawn again a few times a second while sheets go on: within 50 looks, each after
  // more lines, it is one of 39 characters (the terminal may have wrapped the old one of 79 over
  // the row above it).
  const std::string more(1 << 16, '\n');
  std::string last;
  for (int look = 0; look < 50; ++look) {
    ASSERT_EQ(write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    std::string screen = tmux.screen();
    std::size_t end = screen.find_last_not_of('\n');
    std::size_t start = screen.rfind('\n', end);
    last = screen.substr(start == std::string::npos ? 0 : start + 1,
                         end - (start == std::string::npos ? 0 : start + 1) + 1);
    if (last.starts_with("vellip: ") && last.ends_with(" sent")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(last.size(), 39u) << tmux.screen();
  EXPECT_TRUE(last.starts_with("vellip: ") && last.ends_with(" sent")) << tmux.screen();
  close(writer);
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
}

TEST_F(BatchTerminal, StandardInputFromTheTerminalEndsAtTheFirstCtrlD) {
  start("--quiet -o out", "-");
  tmux.literal("typed here");
  tmux.keys("Enter");
  tmux.keys("C-d");
  ASSERT_TRUE(tmux.waitFor("exit status 0")) << tmux.screen();
  EXPECT_NE(testing::readFile(dir / "out").find("typed here"), std::string::npos);
}

TEST_F(BatchTerminal, NoFilesAndStandardInputTheTerminalAsksWhatToPrint) {
  start("-o out", "");
  ASSERT_TRUE(tmux.waitFor("exit status 2")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("vellip: Don't you want to print anything?"), std::string::npos)
      << tmux.screen();
}

}  // namespace
}  // namespace vellip
